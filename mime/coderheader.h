// Expansion of the encoded words in the names kept in an attachment store.
#pragma once

#include <string>

namespace mime {

// Replaces the encoded words ("=?charset?enc?text?=") whose charset name begins with
// ISO, WINDOWS or KOI8 (any letter case) by their decoded bytes, without charset
// conversion except ISO-2022-JP, which becomes Shift_JIS. "Q"/"q" means Q encoding, any
// other letter base64. White space (LF, CR, blank, TAB) between two decoded words goes,
// and so does every NUL byte of the result. The prefixes are looked for one after the
// other (ISO first), so a WINDOWS or KOI8 word before the next ISO word stays encoded.
// A Q escape that is no hexadecimal number ("=4G") stays as it stands; nothing is raised.
std::string ExpandEncodedWords(const std::string& text);

// ISO-2022-JP (JIS X 0208 between ESC $ B and ESC ( B) to Shift_JIS. Other escape
// sequences are dropped; a lone last byte of a two-byte pair is dropped.
std::string Jis7ToShiftJis(const std::string& jis);

}  // namespace mime
