// The content-type declaration that an HTML body may carry in a meta element
// (<meta http-equiv="Content-Type" content="text/html; charset=...">).
// A body that declares its content type keeps its bytes when it is decoded,
// so whoever shows it must read the charset from the declaration.
#pragma once

#include <string>
#include <string_view>

namespace mime {

// True when the text declares its content type: the head (the text between
// <HEAD> and the first </HEAD>) or else the first 2048 bytes hold
// "HTTP-EQUIV=CONTENT-TYPE" once double quotes and blanks are removed, ignoring
// ASCII letter case.
bool HtmlDeclaresContentType(std::string_view text);

// The charset named by that declaration ("charset=" in the same stretch of
// text, quotes removed, letter case kept); empty when the text declares no
// content type or the declaration names no charset.
std::string HtmlDeclaredCharset(std::string_view text);

}  // namespace mime
