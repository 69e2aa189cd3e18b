/*
 * Turns decoded body bytes into text whose lines end in CR LF, shows NUL bytes, prepares HTML
 * bodies and tells HTML from plain text. HTML preparation upper-cases every body tag first, so the
 * later splitting and searching can look for the exact "<BODY" and "</BODY>". The tag tests find
 * each "<" with memchr and compare the letters after it ignoring ASCII case, without copying the
 * text.
 */
#include "viewer/bodydisplay/bodytext.h"

#include <cstring>
#include <vector>

#include "mime/headertext.h"
#include "viewer/common/parsertools.h"

namespace {

// Replaces every occurrence of a lower-case needle, compared ignoring case, left to right,
// without searching replaced text again.
std::string ReplaceIgnoringCase(std::string_view text, std::string_view needle, std::string_view replacement) {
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

// In place, for a replacement as long as the lower-case needle (which starts with "<").
void ReplaceIgnoringCaseInPlace(std::string& text, std::string_view needle, std::string_view replacement) {
    size_t i = 0;
    while (i + needle.size() <= text.size()) {
        const void* lt = std::memchr(text.data() + i, '<', text.size() - i);
        if (!lt) return;
        i = static_cast<size_t>(static_cast<const char*>(lt) - text.data());
        // Fewer bytes are left than the needle holds, so no match is possible.
        if (i + needle.size() > text.size()) return;
        bool match = true;
        // k starts at 1 because memchr has already matched the needle's leading "<".
        for (size_t k = 1; match && k < needle.size(); ++k) match = mime::LowerAscii(text[i + k]) == needle[k];
        if (match) {
            text.replace(i, needle.size(), replacement);
            i += needle.size();
        } else {
            ++i;
        }
    }
}

// Relies on the tags being upper-cased already, since the split and the closing-tag lookups match
// "<BODY" and "</BODY>" exactly.
std::string MergeBodies(std::string_view text) {
    const std::vector<std::string_view> fields = DelimitedFields(text, "<BODY");
    std::string merged(fields.front());
    merged += "<BODY";
    for (size_t c = 1; c < fields.size(); ++c) merged += DelimitedField(fields[c], "</BODY>", 1);
    merged += "</BODY>";
    merged += DelimitedField(fields.back(), "</BODY>", 2);
    return merged;
}

bool IsTagEnd(char c) { return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Whether an opening tag named by one of the lower-case names starts anywhere in the text.
bool ContainsOpeningTag(std::string_view text, std::initializer_list<std::string_view> names) {
    for (size_t i = 0; i < text.size(); ++i) {
        const void* lt = std::memchr(text.data() + i, '<', text.size() - i);
        if (!lt) return false;
        i = static_cast<size_t>(static_cast<const char*>(lt) - text.data());
        for (std::string_view name : names) {
            // The name must be followed by at least one character to test, so a "<body" at the
            // very end of the text does not count.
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

std::string BodyTextOf(std::string_view bytes) {
    mime::TLineList lines;
    lines.SetText(std::string(bytes), mime::TLineList::NulByte::IsData);
    return lines.Text();
}

std::string TakeBodyText(std::string bytes) {
    // The first pass counts line ends that are not CR LF: a CR with no LF after it, or an LF
    // alone. For "a\r\nb\nc\r" the count is 2.
    size_t loneEnds = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            else
                ++loneEnds;
        } else if (bytes[i] == '\n') {
            ++loneEnds;
        }
    }
    // Nothing to convert: the taken string is returned as it is, with CR LF added only when it
    // does not end in LF; an empty body stays empty.
    if (loneEnds == 0) {
        if (!bytes.empty() && bytes.back() != '\n') bytes += "\r\n";
        return bytes;
    }
    std::string text;
    // Each lone end grows by at most one byte and the final CR LF adds two, so the reserve covers
    // the result.
    text.reserve(bytes.size() + loneEnds + 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            // A CR LF pair is read as one end, and every end of any kind becomes CR LF: "a\nb"
            // gives "a\r\nb\r\n".
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            text += "\r\n";
        } else {
            text += c;
        }
    }
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    return text;
}

std::string PrepareHtmlBody(std::string_view body) {
    std::string text = ReplaceIgnoringCase(body, "<body", "<BODY");
    text = ReplaceIgnoringCase(text, "</body>", "</BODY>");
    const std::vector<std::string_view> fields = DelimitedFields(text, "<BODY");
    // Two fields or fewer mean at most one "<BODY", so nothing is merged.
    if (fields.size() <= 2) return text;
    return MergeBodies(text);
}

std::string PrepareHtmlBody(std::string&& body) {
    std::string text = std::move(body);
    ReplaceIgnoringCaseInPlace(text, "<body", "<BODY");
    ReplaceIgnoringCaseInPlace(text, "</body>", "</BODY>");
    // A merge is needed only when a second "<BODY" follows the first; 5 is the length of "<BODY".
    const size_t first = text.find("<BODY");
    if (first == std::string::npos || text.find("<BODY", first + 5) == std::string::npos) return text;
    return MergeBodies(text);
}

std::string ShowNulBytes(std::string text) {
    constexpr std::string_view kStandIn = "\xEF\xBF\xBD";  // U+FFFD
    // Text without a NUL byte is returned as it came in, with no second copy.
    size_t nul = text.find('\0');
    if (nul == std::string::npos) return text;
    std::string shown;
    // Each NUL grows from one byte to three; the reserve allows for 16 of them.
    shown.reserve(text.size() + 2 * 16);
    size_t from = 0;
    for (; nul != std::string::npos; nul = text.find('\0', from)) {
        shown.append(text, from, nul - from);
        shown += kStandIn;
        from = nul + 1;
    }
    shown.append(text, from);
    return shown;
}

bool ContainsBodyTag(std::string_view text) { return ContainsOpeningTag(text, {"body"}); }

bool LooksLikeHtml(std::string_view text) {
    return ContainsOpeningTag(text, {"html", "head", "body"}) || ContainsIgnoringCase(text, "<!doctype html");
}
