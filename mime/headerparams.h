// Header parameters in both of their written forms: the plain one
// (name=value) and the RFC 2231 one, which carries a charset and percent
// escapes (name*=charset'language'R%C3%A9sum%C3%A9.pdf) and may be cut into
// numbered sections (name*0=..., name*1*=...).
//
// Both forms split a header value the same way: at each ";" that stands
// outside double quotes, where inside quotes a backslash takes the byte after
// it along (so `\"` does not close them). A quoted value loses its quotes, and
// inside them `\"` and `\\` stand for `"` and `\`, and a doubled `""` for `"`;
// any other backslash stays, so that a quoted Windows path keeps its
// separators.
#pragma once

#include <string>
#include <string_view>

#include "mime/charsets.h"

namespace mime {

// Value of parameter `name` in a ";"-separated header value such as
// `text/plain; charset="utf-8"`. The name matches ignoring case and blanks may
// surround "=". The first item that starts with the name decides: a bare name
// (no "=") gives an empty result even when a later item carries a value; an
// item in which the name is only the start of a longer word is skipped, and so
// are the RFC 2231 items "name*...".
std::string HeaderParamValue(std::string_view value, std::string_view name);

// The RFC 2231 form of one parameter, put together but not converted.
struct TExtendedParam {
    // Some item "name*=" or "name*<n>=" / "name*<n>*=" carries the parameter.
    bool Found = false;
    // The value's bytes: the sections joined in number order, those written
    // with a trailing "*" percent-decoded.
    std::string Bytes;
    // The charset named before the first "'" of an encoded first section;
    // empty when that section names none.
    std::string Charset;
};

// Reads the RFC 2231 form of parameter `name` in a ";"-separated header value.
// The name matches ignoring ASCII case and must be followed directly by "*",
// so "name" never takes "filename*" or "names*"; blanks may surround "=", and
// a value in double quotes loses them as above.
// - "name*=" is one encoded value; it wins over numbered sections.
// - Numbered sections are joined from 0 upwards; the first number missing ends
//   the value (no section 0: nothing found). A number written twice keeps its
//   first section; numbers with leading zeros are not sections.
// - An encoded section ("*" after the number, or the "name*=" form) has its
//   %XX escapes resolved; a "%" without two hex digits stays as it is.
// - An encoded first section starts with charset'language'; without both
//   quotes the whole section is value and no charset is named.
TExtendedParam ExtendedParamValue(std::string_view value, std::string_view name);

// The plain value of the parameter when it is not empty, else its RFC 2231
// value as bytes, without charset conversion: for parameters that are
// compared byte for byte, such as a boundary or a charset name.
std::string HeaderParamBytes(std::string_view value, std::string_view name);

// A parameter value meant to be read as text, such as a file name.
struct TParamText {
    std::string Text;
    // Text has been converted from a charset that the value named. When
    // false it holds the bytes as written and may still hold encoded words.
    bool Converted = false;
};

// The plain value of the parameter when it is not empty, as written; else its
// RFC 2231 value, converted into `target` when it names a charset (a name
// that is not known reads as ISO-8859-1, as in encoded words) and as written
// when it names none.
TParamText HeaderParamText(std::string_view value, std::string_view name, TMimeChar target);

}  // namespace mime
