#include "viewer/bodytext.h"

#include <vector>

#include "viewer/parsertools.h"

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

std::string_view TrimControls(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
    return text;
}

// Replaces every occurrence of a lower-case needle, compared ignoring case, left to right,
// without searching replaced text again.
std::string ReplaceIgnoringCase(std::string_view text, std::string_view needle, std::string_view replacement) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        bool match = i + needle.size() <= text.size();
        for (size_t k = 0; match && k < needle.size(); ++k) match = LowerAscii(text[i + k]) == needle[k];
        if (match) {
            out += replacement;
            i += needle.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace

std::string ContentTypeFromHeaders(const mime::TLineList& headers) {
    for (std::string_view line : headers) {
        const std::string lower = Lower(line);
        if (lower.find("content-type:") == std::string::npos) continue;
        const std::string value = DelimitedField(lower, "content-type:", 2);
        return std::string(TrimControls(DelimitedField(value, ";", 1)));
    }
    return {};
}

std::string BodyTextOf(std::string_view bytes) {
    mime::TLineList lines;
    lines.SetText(std::string(bytes));
    return lines.Text();
}

std::string PrepareHtmlBody(std::string_view body) {
    std::string text = ReplaceIgnoringCase(body, "<body", "<BODY");
    text = ReplaceIgnoringCase(text, "</body>", "</BODY>");
    const std::vector<std::string_view> fields = DelimitedFields(text, "<BODY");
    if (fields.size() <= 2) return text;
    std::string merged(fields.front());
    merged += "<BODY";
    for (size_t c = 1; c < fields.size(); ++c) merged += DelimitedField(fields[c], "</BODY>", 1);
    merged += "</BODY>";
    merged += DelimitedField(fields.back(), "</BODY>", 2);
    return merged;
}
