/*
 * Text tests and rewrites applied to a message's header lines and body: finding the media type,
 * telling whether a text looks like HTML or holds a body tag, and merging several body elements
 * into one. The helpers compare ASCII letters without case and scan the text from left to right.
 * The public functions build on these helpers and on the separator field cutting.
 */
#include "viewer/bodytext.h"

#include <cstring>
#include <vector>

#include "mime/headertext.h"
#include "viewer/parsertools.h"

namespace {

// Replaces every occurrence of a lower-case needle, compared ignoring case, left to right,
// without searching replaced text again.
std::string ReplaceIgnoringCase(std::string_view text, std::string_view needle, std::string_view replacement) {
    // At each position the code either appends the whole replacement and skips past the match, or
    // copies one byte. Replaced text is never searched again, so "a<Body>" with the needle "<body"
    // becomes "a<BODY>".
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        bool match = i + needle.size() <= text.size();
        for (size_t k = 0; match && k < needle.size(); ++k) match = mime::LowerAscii(text[i + k]) == needle[k];
        if (match) {
            out += replacement;
            i += needle.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Only these bytes may follow a tag name: the end of the tag, a slash, or ASCII white space. So
// "<bodyx" is not taken as a body tag.
bool IsTagEnd(char c) { return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Whether an opening tag named by one of the lower-case names starts anywhere in the text.
bool ContainsOpeningTag(std::string_view text, std::initializer_list<std::string_view> names) {
    // memchr jumps to the next "<", and the loop's ++i then moves past it. A name counts only when
    // a byte follows it: for "<body>" (six bytes) at 0, 0+1+4=5 < 6 and text[5] is ">", a match; a
    // text that ends in "<body" has no match.
    for (size_t i = 0; i < text.size(); ++i) {
        const void* lt = std::memchr(text.data() + i, '<', text.size() - i);
        if (!lt) return false;
        i = static_cast<size_t>(static_cast<const char*>(lt) - text.data());
        for (std::string_view name : names) {
            if (i + 1 + name.size() >= text.size()) continue;
            bool match = true;
            for (size_t k = 0; match && k < name.size(); ++k) match = mime::LowerAscii(text[i + 1 + k]) == name[k];
            if (match && IsTagEnd(text[i + 1 + name.size()])) return true;
        }
    }
    return false;
}

bool ContainsIgnoringCase(std::string_view text, std::string_view lowerNeedle) {
    for (size_t i = 0; i + lowerNeedle.size() <= text.size(); ++i) {
        bool match = true;
        for (size_t k = 0; match && k < lowerNeedle.size(); ++k) match = mime::LowerAscii(text[i + k]) == lowerNeedle[k];
        if (match) return true;
    }
    return false;
}

}  // namespace

std::string ContentTypeFromHeaders(const mime::TLineList& headers) {
    for (std::string_view line : headers) {
        const std::string lower = mime::LowerCaseAscii(line);
        // The first line holding "content-type:" anywhere wins. Its value is what lies after that
        // and before any second occurrence, cut at the first ";" and trimmed, all lower-case:
        // "Content-Type: text/HTML; charset=x" gives "text/html". No such line gives the empty
        // text.
        if (lower.find("content-type:") == std::string::npos) continue;
        const std::string value = DelimitedField(lower, "content-type:", 2);
        return std::string(mime::TrimmedView(DelimitedField(value, ";", 1)));
    }
    return {};
}

bool HasContentTypeLine(const mime::TLineList& headers) {
    for (std::string_view line : headers)
        if (ContainsIgnoringCase(line, "content-type:")) return true;
    return false;
}

std::string BodyTextOf(std::string_view bytes) {
    mime::TLineList lines;
    lines.SetText(std::string(bytes));
    return lines.Text();
}

std::string PrepareHtmlBody(std::string_view body) {
    // Both tag spellings are made upper-case first, so that one byte-exact split finds every body
    // start. With two or more starts, the result joins the text before the first start, one
    // "<BODY", every piece after a start up to its "</BODY>", and one closing "</BODY>" with what
    // follows the last piece. With one start or none, the text is returned as it stands.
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

bool ContainsBodyTag(std::string_view text) { return ContainsOpeningTag(text, {"body"}); }

bool LooksLikeHtml(std::string_view text) {
    return ContainsOpeningTag(text, {"html", "head", "body"}) || ContainsIgnoringCase(text, "<!doctype html");
}
