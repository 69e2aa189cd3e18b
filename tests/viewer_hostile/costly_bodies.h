// HTML bodies that cost Qt's reader and layout seconds or hundreds of megabytes through
// their size, not through one bounded shape: a long body of paragraphs, one paragraph of
// 20 MB of <br> lines, 200,000 list items, a chain of ten nested tables around wide text,
// a title of junk punctuation under a style sheet, and 30 MB of text without a tag. Each
// ends with kHostileEnd. Shared by the window tests (one process per body) and the
// benchmark that measures the program on them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/viewer_hostile/hostile_html.h"

namespace costly {

inline std::string Paragraphs(std::size_t bytes) {
    std::string body;
    for (int i = 0; body.size() < bytes; ++i)
        body += "<p>Paragraph " + std::to_string(i) + " of a long report, with a <b>few</b> words in it.</p>\r\n";
    return body;
}

inline std::string BrLines(std::size_t bytes) {
    std::string body = "<p>";
    for (int i = 0; body.size() < bytes; ++i)
        body += "line " + std::to_string(i) + " of a long log that somebody pasted into a message<br>\r\n";
    return body + "</p>";
}

inline std::string ListItems(int items) {
    std::string body = "<ul>\r\n";
    for (int i = 0; i < items; ++i) body += "<li>item " + std::to_string(i) + "</li>\r\n";
    return body + "</ul>";
}

// Ten tables, one inside the other, the innermost holding about 200 KB of words.
inline std::string TableChain() {
    std::string body = HostileRepeat("<table width=\"100%\" border=1 cellpadding=2><tr><td>", 10);
    for (int i = 0; body.size() < 210000; ++i) body += "wide text of the innermost cell " + std::to_string(i) + " ";
    return body + HostileRepeat("</td></tr></table>", 10);
}

// A style sheet of the usual kind and a 1.1 MB title of punctuation with about 74,000
// "<" in it: Qt reads every "<" as an element that stays open, each one deeper, and
// matches the style sheet's rules against all elements above each of them.
inline std::string JunkTitleDocument() {
    std::string junk;
    const std::string punctuation = "!#$%&()*+,-./:;=?@[]^_`{|}~>";
    std::uint32_t x = 12345;
    while (junk.size() < 1100000) {
        x = x * 1103515245u + 12345u;
        junk += (x >> 16) % 15 == 0 ? '<' : punctuation[(x >> 8) % punctuation.size()];
    }
    return "<html><head><style>body p a { color: #0645ad } div span { color: #333 } .footer td { margin: 0 }"
           " table td p { margin: 4px } ul li a { text-decoration: none } h1 + p { font-weight: bold }</style>"
           "<title>" +
           junk + "</title></head><body><p>The text after the title.</p><p>" + kHostileEnd + "</p></body></html>\r\n";
}

inline std::string TextWithoutTags(std::size_t bytes) {
    std::string body;
    for (int i = 0; body.size() < bytes; ++i)
        body += "word" + std::to_string(i) + " of a body of plain words that declares itself HTML\r\n";
    return body;
}

inline std::string HtmlMessage(const std::string& document) {
    return "From: a@example.com\r\nTo: b@example.com\r\nSubject: Costly\r\n"
           "Date: Tue, 1 Oct 2019 14:30:05 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/html; charset=utf-8\r\n\r\n" +
           document;
}

}  // namespace costly

// A body made only when asked for: they are large, and a process needs one at most.
struct CostlyBody {
    std::string name;                      // a test name: letters and digits
    std::function<std::string()> message;  // the whole message file
};

inline std::vector<CostlyBody> CostlyBodyCases() {
    using namespace costly;
    return {
        {"Paragraphs4MiB", [] { return HostileHtmlMessage(Paragraphs(4 * 1024 * 1024 - 200)); }},
        {"BrLines20MB", [] { return HostileHtmlMessage(BrLines(20000000)); }},
        {"ListItems200000", [] { return HostileHtmlMessage(ListItems(200000)); }},
        {"TableChainTenDeep", [] { return HostileHtmlMessage(TableChain()); }},
        {"JunkTitleUnderStyles", [] { return HtmlMessage(JunkTitleDocument()); }},
        {"NoTags30MB", [] { return HtmlMessage(TextWithoutTags(30000000) + kHostileEnd + "\r\n"); }},
    };
}
