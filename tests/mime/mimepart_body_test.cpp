/*
 * Checks how a MIME part turns its raw body lines into decoded bytes (UnpackBody) and turns
 * decoded bytes back into body lines (PackBody). Parse loads text into a fresh part and splits it.
 * Unpacked decodes the part and reads the decoded buffer, which must be rewound to position 0.
 * Packed fills the decoded buffer and encodes it; afterwards the buffer must sit at its end with
 * its bytes unchanged. The cases cover the transfer encodings, charset conversion into the system
 * charset, HTML that declares its own content type, and line wrapping for base64 and
 * quoted-printable.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mime/charsetconv.h"
#include "mime/charsets.h"
#include "mime/codecs.h"
#include "mime/htmldecl.h"
#include "mime/mimepart.h"

using namespace mime;
using Lines = std::vector<std::string>;

namespace {

// Splits the text with the default NUL handling of SetText. The part lives on the heap so tests
// can keep it and pass it to Unpacked more than once.
std::unique_ptr<TMimePart> Parse(const std::string& text) {
    auto part = std::make_unique<TMimePart>();
    part->Lines().SetText(text);
    part->ParseLines();
    return part;
}

// Every unpack must leave the read position at 0, so a reader starts at the first decoded byte;
// the whole buffer is returned, not the rest after the position.
std::string Unpacked(TMimePart& part) {
    part.UnpackBody();
    EXPECT_EQ(part.DecodedLines().Position(), 0);
    return part.DecodedLines().Data();
}

// A part at the defaults of its constructor with the given decoded bytes, packed.
std::unique_ptr<TMimePart> Packed(const std::string& bytes, TMimePrimary primary, TMimeEncoding encoding) {
    auto part = std::make_unique<TMimePart>();
    part->SetPrimaryCode(primary);
    part->SetEncodingCode(encoding);
    part->DecodedLines().Data() = bytes;
    part->PackBody();
    // After PackBody the decoded buffer's position equals its byte count, and its bytes are left
    // as the caller put them; both checks run after every pack.
    EXPECT_EQ(part->DecodedLines().Position(), static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(part->DecodedLines().Data(), bytes);
    return part;
}

}  // namespace

// Quoted-printable turns "=E9" into the byte 0xE9, and "=" at a line end joins "and" with "more".
// For uu and xx, the expected bytes are decoded from the one data line, so the begin line, the
// empty data line and the end line must add nothing.
TEST(MimePartUnpack, TransferDecodings) {
    struct Case {
        const char* encoding;
        const char* body;
        std::string decoded;
    };
    const Case cases[] = {
        {"7bit", "A\nB\n", "A\nB\n"},
        {"8bit", "A\n\nB\r\n", "A\n\nB\r\n"},
        {"quoted-printable", "caf=E9 and=\nmore\nnext\n", "caf\xE9 andmore\nnext\n"},
        {"base64", "aGVs\nbG8=\n", "hello"},
        {"x-uuencode", "begin 644 a\n%:&5L;&\\`\n`\nend\n", DecodeUULine("%:&5L;&\\`")},
        {"x-xxencode", "begin 644 a\nIP4xaP4Nj\n+\nend\n", DecodeXXLine("IP4xaP4Nj")},
    };
    // The type is application/octet-stream so that no charset conversion changes the bytes.
    for (const Case& c : cases) {
        auto part = Parse(std::string("Content-Type: application/octet-stream\nContent-Transfer-Encoding: ") +
                          c.encoding + "\n\n" + c.body);
        EXPECT_EQ(Unpacked(*part), c.decoded) << c.encoding;
        // A second unpack of the same part gives the same bytes, so the decoded buffer is rebuilt
        // rather than appended to.
        EXPECT_EQ(Unpacked(*part), c.decoded) << "second run, " << c.encoding;
    }
}

// The body of each fixture is the only nested part of a multipart message; what
// it decodes to is written down byte for byte.
TEST(MimePartUnpack, BodyIsTheBytesAsSent) {
    using namespace std::string_literals;
    // In every case the line end just before the next delimiter line belongs to the delimiter, not
    // the body; a body that reaches the end of the file keeps all its bytes.
    struct Case {
        const char* name;
        std::string message;
        std::string decoded;
    };
    const Case cases[] = {
        {"binary part of a CR LF message, with lone CR, LF and a NUL",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
         "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\n"
         "A\nB\r\nC\rD\0E\xff\r\n--b--\r\n"s,
         "A\nB\r\nC\rD\0E\xff"s},
        {"binary part of an LF message, with lone CR, CR LF and a NUL",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
         "Content-Type: application/octet-stream\nContent-Transfer-Encoding: binary\n\n"
         "A\nB\r\nC\rD\0E\xff\n--b--\n"s,
         "A\nB\r\nC\rD\0E\xff"s},
        {"8bit text attachment of an LF message",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
         "Content-Type: text/x-diff; charset=utf-8\nContent-Transfer-Encoding: 8bit\n"
         "Content-Disposition: attachment; filename=fix.patch\n\n"
         "--- a\n+++ b\n-caf\xC3\xA9  \n\n\n--b--\n",
         "--- a\n+++ b\n-caf\xC3\xA9  \n\n"},
        {"quoted-printable with a soft and a hard break",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
         "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
         "caf=C3=A9 so=\r\nft\r\nhard=\nend\n\r\n--b--\r\n",
         "caf\xC3\xA9 soft\r\nhardend\n"},
        {"UTF-16LE text with 0x0A and 0x0D inside its code units",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
         "Content-Type: text/plain; charset=utf-16le\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
         "\x0A\x01\x0D\x04" "A\0\r\0\n\0\r\n--b--\r\n"s,
         "\xC4\x8A\xD0\x8D" "A\r\n"},
        {"last part without a line end at the end of the file",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nno closing line"s, "no closing line"},
        {"last part whose line end is the last byte of the file",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nno closing line\r\n"s, "no closing line\r\n"},
        {"forwarded message keeps the blanks at its line ends",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: message/rfc822\n\n"
         "Subject: fwd\n\nline \t\nlast  \n--b--\n"s,
         "line \t\nlast  "},
    };
    // The CR LF cases and the LF cases differ only in their line ends, so the decoded bytes show
    // that lone CR, lone LF and CR LF inside a body survive either way.
    for (const Case& c : cases) {
        // Split as a message file is: a NUL is data.
        TMimePart root;
        root.Lines().SetText(c.message, TLineList::NulByte::IsData);
        root.ParseLines();
        // Each fixture's multipart holds exactly one nested part; a message/rfc822 part holds one
        // more level, its message.
        ASSERT_EQ(root.PartCount(), 1) << c.name;
        TMimePart* leaf = root.PartAt(0);
        if (leaf->PartCount() == 1) leaf = leaf->PartAt(0);
        // Conversion stays on only for the UTF-16LE case. There the bytes 0x0A and 0x0D inside
        // code units 0x010A and 0x040D split no line, and the text comes out in UTF-8. Every other
        // case compares raw bytes.
        if (leaf->Charset() != "UTF-16LE") leaf->SetConvertCharset(false);
        EXPECT_EQ(Unpacked(*leaf), c.decoded) << c.name;
    }
}

// Lines assigned as a list carry no line ends of their own, so each one, the last included,
// decodes followed by CR LF.
TEST(MimePartUnpack, LinesAddedOneByOneEndInCrLf) {
    TMimePart part;
    part.Lines() = TLineList{"Content-Type: application/octet-stream", "", "A", "B"};
    part.ParseLines();
    EXPECT_EQ(Unpacked(part), "A\r\nB\r\n");
}

// The part has a header and no body at all; each encoding name, short forms included, must decode
// it to nothing rather than fail.
TEST(MimePartUnpack, EmptyBodyDecodesToNothingUnderEveryEncoding) {
    for (const char* encoding : {"7bit", "8bit", "quoted-printable", "base64", "x-uue", "x-xx"}) {
        auto part = Parse(std::string("Content-Transfer-Encoding: ") + encoding + "\n");
        EXPECT_EQ(Unpacked(*part), "") << encoding;
    }
}

// The koi8-r text part is converted into the system charset. An image part naming the same charset
// is left as bytes, and so is a text part with conversion turned off.
TEST(MimePartUnpack, TextIsConvertedIntoTheTargetCharset) {
    const std::string body = "\xC1\xC2\xD7";
    auto koi = Parse("Content-Type: text/plain; charset=koi8-r\n\n" + body + "\n");
    EXPECT_EQ(Unpacked(*koi), ConvertCharsetText(body + "\n", TMimeChar::KOI8_R, SystemCharset()));

    auto image = Parse("Content-Type: image/gif; charset=koi8-r\n\n" + body + "\n");
    EXPECT_EQ(Unpacked(*image), body + "\n");

    auto notConverted = Parse("Content-Type: text/plain; charset=koi8-r\n\n" + body + "\n");
    notConverted->SetConvertCharset(false);
    EXPECT_EQ(Unpacked(*notConverted), body + "\n");
}

// A text/html part whose early markup holds a meta http-equiv=content-type tag keeps its bytes;
// otherwise it is converted from ISO-8859-1. The tag matches regardless of case, spaces around
// "=", quotes or position outside the head. A single-quoted value or a TAB after "=" does not
// match, and a tag after 2,100 bytes of padding is not found.
TEST(MimePartUnpack, HtmlThatDeclaresItsContentTypeKeepsItsBytes) {
    const std::string pad(2100, 'x');
    struct Case {
        std::string html;
        bool converted;
    };
    const Case cases[] = {
        {"<html><head><META HTTP-EQUIV = \"Content-Type\" content=\"text/html\"></head>\xE9", false},
        {"<html><HEAD><meta http-equiv=content-type content=x></HEAD>\xE9", false},
        {"<html><head><meta http-equiv='content-type'></head>\xE9", true},
        {"<html><head><meta http-equiv=\tcontent-type></head>\xE9", true},
        {"<html><head><title>t</title></head><meta http-equiv=content-type>\xE9", false},
        {"<p><meta http-equiv=content-type>\xE9", false},
        {"<p>" + pad + "<meta http-equiv=content-type>\xE9", true},
        {"<p>\xE9", true},
    };
    for (const Case& c : cases) {
        auto part = Parse("Content-Type: text/html; charset=iso-8859-1\n\n" + c.html + "\n");
        std::string raw = c.html + "\n";
        std::string expected =
            c.converted ? ConvertCharsetText(raw, TMimeChar::ISO_8859_1, SystemCharset()) : raw;
        EXPECT_EQ(Unpacked(*part), expected) << c.html.substr(0, 70);
        // Forcing conversion makes every case convert, declaration or not.
        part->SetForcedHTMLConvert(true);
        EXPECT_EQ(Unpacked(*part), ConvertCharsetText(raw, TMimeChar::ISO_8859_1, SystemCharset()));
    }
}

// On packing, the decoded bytes count as being in the target charset (ISO-8859-1) and are
// converted into the part's charset (UTF-8), with the UTF-8 byte order mark put before the first
// line.
TEST(MimePartPack, TextGetsBomAndConversionUnless7Bit) {
    const std::string text = "caf\xC3\xA9\r\nline two\r\n";
    auto part = std::make_unique<TMimePart>();
    part->SetCharset("UTF-8");
    part->SetEncodingCode(ME_8BIT);
    part->SetTargetCharset(TMimeChar::ISO_8859_1);
    part->DecodedLines().Data() = text;
    part->PackBody();
    std::string expected = CharsetBOM(TMimeChar::UTF_8) + ConvertCharsetText(text, TMimeChar::ISO_8859_1, TMimeChar::UTF_8);
    TLineList expectedLines;
    expectedLines.SetText(expected);
    EXPECT_EQ(part->PartBody().ToVector(), expectedLines.ToVector());
    EXPECT_EQ(part->PartBody()[0].substr(0, 3), "\xEF\xBB\xBF");

    // A 7bit text part gets neither a mark nor a conversion; its lines are split at CR LF, with
    // the line ends dropped.
    auto seven = Packed(text, MP_TEXT, ME_7BIT);
    EXPECT_EQ(seven->PartBody().ToVector(), (Lines{"caf\xC3\xA9", "line two"}));
}

TEST(MimePartPack, PlaceholderBodyRoundTrips) {
    // Packing gives one line without its CR LF; unpacking adds the CR LF back and converts from
    // ISO-8859-1 into the system charset.
    auto part = Packed("(message text is empty)\r\n", MP_TEXT, ME_7BIT);
    EXPECT_EQ(part->PartBody().ToVector(), (Lines{"(message text is empty)"}));
    EXPECT_EQ(Unpacked(*part), ConvertCharsetText("(message text is empty)\r\n", TMimeChar::ISO_8859_1,
                                                  SystemCharset()));
}

// Base64 puts 54 input bytes on each line, so 54 bytes give one 72-character line (54 / 3 × 4).
// The 55th byte goes to a second line, "YQ==", and unpacking joins both lines back. An empty input
// gives no lines at all.
TEST(MimePartPack, Base64LinesCarry54Bytes) {
    EXPECT_TRUE(Packed("", MP_BINARY, ME_BASE64)->PartBody().Empty());
    auto one = Packed(std::string(54, 'a'), MP_BINARY, ME_BASE64);
    ASSERT_EQ(one->PartBody().Count(), 1u);
    EXPECT_EQ(one->PartBody()[0].size(), 72u);
    auto two = Packed(std::string(55, 'a'), MP_BINARY, ME_BASE64);
    ASSERT_EQ(two->PartBody().Count(), 2u);
    EXPECT_EQ(two->PartBody()[1], "YQ==");
    EXPECT_EQ(Unpacked(*two), std::string(55, 'a'));
}

// Lines of 77 and 78 characters stay whole; 100 characters break after 78 with a soft "=". In a
// line of 70 a's, a blank and 15 b's, the break comes before the blank. After 76 a's, the escape
// "=E9" would pass the width, so it starts the next line whole.
TEST(MimePartPack, QuotedPrintableWrapsWithoutSplittingEscapes) {
    const std::string x77(77, 'x'), x78(78, 'x'), x100(100, 'x');
    struct Case {
        std::string text;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {x77 + "\r\n", {x77}},
        {x78 + "\r\n", {x78}},
        {x100 + "\r\n", {x78 + "=", std::string(22, 'x')}},
        {std::string(70, 'a') + " bbbbbbbbbbbbbbb\r\n", {std::string(70, 'a') + "=", " bbbbbbbbbbbbbbb"}},
        {std::string(76, 'a') + "\xE9" + "bcd\r\n", {std::string(76, 'a') + "=", "=E9bcd"}},
        {"\r\nx\r\n", {"", "x"}},
    };
    for (const Case& c : cases) {
        auto part = Packed(c.text, MP_TEXT, ME_QUOTED_PRINTABLE);
        // The first pack in Packed ran with conversion on; packing again with conversion off makes
        // the lines depend only on the wrapping.
        part->SetConvertCharset(false);
        part->PackBody();
        EXPECT_EQ(part->PartBody().ToVector(), c.lines) << c.text;
        EXPECT_EQ(Unpacked(*part), c.text);
    }
    // In a binary part, CR and LF become "=0D=0A", and the last line ends in a soft "=" so that no
    // line end is added on unpacking.
    auto binary = Packed("a\r\nb", MP_BINARY, ME_QUOTED_PRINTABLE);
    EXPECT_EQ(binary->PartBody().ToVector(), (Lines{"a=0D=0Ab="}));
    EXPECT_EQ(Unpacked(*binary), "a\r\nb");

    auto narrow = Packed("abc\r\n", MP_TEXT, ME_QUOTED_PRINTABLE);
    // With a width of 0, each line still carries one character before its soft break.
    narrow->SetMaxLineLength(0);
    narrow->SetConvertCharset(false);
    narrow->PackBody();
    EXPECT_EQ(narrow->PartBody().ToVector(), (Lines{"a=", "b=", "c"}));
}

// Packing under uuencode produces base64 instead, and the part's encoding name and code are
// switched to match.
TEST(MimePartPack, UuAndXxBecomeBase64) {
    auto part = Packed("hello", MP_BINARY, ME_UU);
    EXPECT_EQ(part->Encoding(), "base64");
    EXPECT_EQ(part->EncodingCode(), ME_BASE64);
    EXPECT_EQ(part->PartBody().ToVector(), (Lines{"aGVsbG8="}));
}

// A multipart part ignores its transfer encoding when packing: its decoded bytes become lines
// split at CR LF, lone CR and LF.
TEST(MimePartPack, MultipartBodyIsTheDecodedLines) {
    auto part = Packed("a\r\nb\rc\n", MP_MULTIPART, ME_BASE64);
    EXPECT_EQ(part->PartBody().ToVector(), (Lines{"a", "b", "c"}));
}

// A charset is returned only from an http-equiv content-type tag whose content holds a charset. A
// single-quoted tag, a tag with no charset parameter, and a bare meta charset tag all give an
// empty result.
TEST(HtmlDeclaration, CharsetComesFromTheDeclarationThatKeepsTheBody) {
    EXPECT_EQ(mime::HtmlDeclaredCharset(
                  "<HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=Windows-1251\"></HEAD>"),
              "Windows-1251");
    EXPECT_EQ(mime::HtmlDeclaredCharset("<meta http-equiv='content-type' content='text/html;charset = \"utf-8\"'>"), "");
    EXPECT_EQ(mime::HtmlDeclaredCharset("<meta http-equiv=content-type content=\"text/html\">"), "");
    EXPECT_EQ(mime::HtmlDeclaredCharset("<meta charset=\"koi8-r\">"), "");
}
