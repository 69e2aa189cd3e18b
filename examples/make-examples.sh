#!/usr/bin/env bash
# Writes the example messages of this folder. The outputs are checked in; run this only to
# change them. Needs ImageMagick (convert), coreutils (base64) and libgsf's gsf tool.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The inline picture: a small green badge drawn by ImageMagick, without time stamps.
convert -size 120x40 xc:'#d0dfbd' -fill '#2e6e4a' -draw 'roundrectangle 2,2 117,37 8,8' \
  -fill white -font /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf -pointsize 16 -gravity center -annotate 0 'Caseway' \
  -define png:exclude-chunks=date,time -strip "$work/badge.png"
badge_b64=$(base64 -w 76 "$work/badge.png" | sed 's/$/\r/')

notes=$'Meeting notes\r\n=============\r\n\r\n1. Ship the viewer.\r\n2. Test it.\r\n'
notes_b64=$(printf '%s' "$notes" | base64 -w 76 | sed 's/$/\r/')
csv=$'item,count\r\napples,3\r\npears,5\r\n'
csv_b64=$(printf '%s' "$csv" | base64 -w 76 | sed 's/$/\r/')

{
  printf 'From: "Caseway Support" <support@caseway.example>\r\n'
  printf 'To: "Doe, Jane" <jane.doe@customer.example>, team@customer.example\r\n'
  printf 'Cc: archive@caseway.example\r\n'
  printf 'Subject: Welcome to the "Caseway" e-mail viewer\r\n'
  printf 'Date: Tue, 1 Oct 2019 14:30:05 +0000\r\n'
  printf 'Message-ID: <welcome-1@caseway.example>\r\n'
  printf 'MIME-Version: 1.0\r\n'
  printf 'Content-Type: multipart/mixed; boundary="outer-boundary"\r\n'
  printf '\r\n'
  printf 'This is a multi-part message in MIME format.\r\n'
  printf '\r\n--outer-boundary\r\n'
  printf 'Content-Type: multipart/related; boundary="related-boundary"\r\n\r\n'
  printf '\r\n--related-boundary\r\n'
  printf 'Content-Type: multipart/alternative; boundary="alt-boundary"\r\n\r\n'
  printf '\r\n--alt-boundary\r\n'
  printf 'Content-Type: text/plain; charset=utf-8\r\n'
  printf 'Content-Transfer-Encoding: quoted-printable\r\n\r\n'
  printf 'Hello Jane,\r\n\r\nthis is the plain-text form of the welcome message.\r\n'
  printf '\r\n--alt-boundary\r\n'
  printf 'Content-Type: text/html; charset=utf-8\r\n'
  printf 'Content-Transfer-Encoding: quoted-printable\r\n\r\n'
  printf '<html><head><title>Welcome</title></head>\r\n'
  printf '<body>\r\n'
  printf '<p><img src=3D"cid:badge@caseway.example" alt=3D"Caseway"></p>\r\n'
  printf '<h2>Welcome, Jane</h2>\r\n'
  printf '<p>This message shows what the viewer does: the header rows above, this =\r\n'
  printf 'formatted body with an <b>embedded picture</b>, and the attachments below.</p>\r\n'
  printf '<ul><li>Two files are attached to the message itself.</li>\r\n'
  printf '<li>Two more come from the attachment store beside it.</li>\r\n'
  printf '<li>A blind-copy list comes from the .bcc file.</li></ul>\r\n'
  printf '<p>Links such as <a href=3D"http://www.caseway.example/">our site</a> are shown=\r\n'
  printf ' but not followed.</p>\r\n'
  printf '<p>Gr=C3=BC=C3=9Fe from the support team.</p>\r\n'
  printf '</body></html>\r\n'
  printf '\r\n--alt-boundary--\r\n'
  printf '\r\n--related-boundary\r\n'
  printf 'Content-Type: image/png; name="badge.png"\r\n'
  printf 'Content-Transfer-Encoding: base64\r\n'
  printf 'Content-ID: <badge@caseway.example>\r\n'
  printf 'Content-Disposition: inline; filename="badge.png"\r\n\r\n'
  printf '%s\n' "$badge_b64"
  printf '\r\n--related-boundary--\r\n'
  printf '\r\n--outer-boundary\r\n'
  printf 'Content-Type: text/plain; name="notes.txt"\r\n'
  printf 'Content-Transfer-Encoding: base64\r\n'
  printf 'Content-Disposition: attachment; filename="notes.txt"\r\n\r\n'
  printf '%s\n' "$notes_b64"
  printf '\r\n--outer-boundary\r\n'
  printf 'Content-Type: text/csv; name="fruit.csv"\r\n'
  printf 'Content-Transfer-Encoding: base64\r\n'
  printf 'Content-Disposition: attachment; filename="fruit.csv"\r\n\r\n'
  printf '%s\n' "$csv_b64"
  printf '\r\n--outer-boundary--\r\n'
} > welcome.cwm

printf 'manager@caseway.example\r\nauditor@caseway.example\r\n' > welcome.bcc

# The attachment store: an "INDEX" stream (name, type and size separated by tabs, one line
# per attachment) and one "ATTACHnnnn" stream per line, written by libgsf's gsf tool.
mkdir "$work/store"
printf 'Store attachment one.\r\n' > "$work/store/ATTACH0000"
printf 'Second stored file, named with an encoded word.\r\n' > "$work/store/ATTACH0001"
size0=$(stat -c %s "$work/store/ATTACH0000")
size1=$(stat -c %s "$work/store/ATTACH0001")
printf 'stored-readme.txt\ttext/plain\t%s\r\n=?ISO-8859-1?Q?r=E9sum=E9.txt?=\ttext/plain\t%s\r\n' \
  "$size0" "$size1" > "$work/store/INDEX"
rm -f welcome.ATT
(cd "$work/store" && gsf createole "$OLDPWD/welcome.ATT" INDEX ATTACH0000 ATTACH0001)

# A plain-text message with a long recipient list: its To row gets the show-list button.
{
  printf 'From: Newsletter <news@caseway.example>\r\n'
  printf 'To: '
  for i in $(seq 1 24); do printf 'reader%02d@customer.example, ' "$i"; done
  printf 'last.reader@customer.example\r\n'
  printf 'Subject: Plain text with many recipients\r\n'
  printf 'Date: Wed, 2 Oct 2019 00:00:00 +0000\r\n'
  printf '\r\n'
  printf 'A plain-text message: it opens on the "Text" page.\r\n\r\nThe To row is too long for its label;\r\n'
  printf 'the small button at its right end lists every recipient.\r\n'
} > plain-long-recipients.cwm

# An HTML message with remote pictures: the banner offers "Load Images"; nothing is fetched before.
{
  printf 'From: Caseway Marketing <news@caseway.example>\r\n'
  printf 'To: jane.doe@customer.example\r\n'
  printf 'Subject: Remote pictures wait for your permission\r\n'
  printf 'Date: Thu, 3 Oct 2019 09:15:00 +0200\r\n'
  printf 'MIME-Version: 1.0\r\n'
  printf 'Content-Type: text/html; charset=us-ascii\r\n'
  printf '\r\n'
  printf '<html><body><h2>Autumn news</h2>\r\n'
  printf '<p><img src="http://images.caseway.example/autumn.png" alt="autumn banner"></p>\r\n'
  printf '<p>This picture lives on a web server. The viewer loads it only after you click\r\n'
  printf '"Load Images" in the yellow banner above.</p>\r\n'
  printf '<p><img src="https://images.caseway.example/secure.png" alt="never loaded"> An https picture is never fetched.</p>\r\n'
  printf '</body></html>\r\n'
} > remote-images.cwm
echo "examples written"
