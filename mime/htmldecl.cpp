#include "mime/htmldecl.h"

#include <algorithm>

#include "mime/headertext.h"

namespace mime {

namespace {

// Without a head, an HTML body's own content type is looked for this far.
constexpr std::size_t kHtmlDeclarationWindow = 2048;

// Position of the first occurrence of needle (upper-case ASCII) in text,
// ignoring the letter case of text; npos when none.
std::size_t FindNoCase(std::string_view text, std::string_view needle) {
    if (needle.empty()) return 0;
    if (text.size() < needle.size()) return std::string_view::npos;
    const std::size_t last = text.size() - needle.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (UpperAscii(text[i]) != needle[0]) continue;
        std::size_t k = 1;
        while (k < needle.size() && UpperAscii(text[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

// True when the text, upper-cased and without double quotes and blanks,
// holds the http-equiv declaration of a content type.
bool DeclaresContentType(std::string_view text) {
    std::string squeezed;
    squeezed.reserve(text.size());
    for (char c : text)
        if (c != '"' && c != ' ') squeezed.push_back(UpperAscii(c));
    return squeezed.find("HTTP-EQUIV=CONTENT-TYPE") != std::string::npos;
}

// The stretch of text whose declaration counts: the head when it declares,
// else the first bytes; empty when neither declares.
std::string_view DeclaringStretch(std::string_view s) {
    const std::size_t headEnd = FindNoCase(s, "</HEAD>");
    if (headEnd != std::string_view::npos) {
        std::string_view head = s.substr(0, headEnd);
        const std::size_t headStart = FindNoCase(head, "<HEAD>");
        if (headStart != std::string_view::npos) head = head.substr(headStart + 6);
        if (DeclaresContentType(head)) return head;
    }
    const std::string_view window = s.substr(0, std::min(s.size(), kHtmlDeclarationWindow));
    return DeclaresContentType(window) ? window : std::string_view();
}

}  // namespace

bool HtmlDeclaresContentType(std::string_view text) { return !DeclaringStretch(text).empty(); }

std::string HtmlDeclaredCharset(std::string_view text) {
    const std::string_view stretch = DeclaringStretch(text);
    const std::size_t at = FindNoCase(stretch, "CHARSET");
    if (at == std::string_view::npos) return {};
    std::size_t i = at + 7;
    while (i < stretch.size() && (stretch[i] == ' ' || stretch[i] == '\t')) ++i;
    if (i >= stretch.size() || stretch[i] != '=') return {};
    ++i;
    while (i < stretch.size() && (IsWhiteSpaceByte(stretch[i]) || stretch[i] == '"' || stretch[i] == '\'')) ++i;
    const std::size_t from = i;
    while (i < stretch.size() && !IsWhiteSpaceByte(stretch[i]) && std::string_view("\"';>/").find(stretch[i]) == std::string_view::npos)
        ++i;
    return std::string(stretch.substr(from, i - from));
}

}  // namespace mime
