// HTML bodies of shapes that Qt's rich-text engine alone takes minutes over (or never
// finishes): deep tables, huge lengths, deep element nesting, many pictures, long lists.
// Each body ends with kHostileEnd, which the window shows once the whole body is in. Shared
// by the window tests (one process per body) and the benchmark that times their opening.
#pragma once

#include <string>
#include <vector>

inline constexpr char kHostileEnd[] = "end-of-hostile-body";

struct HostileHtml {
    std::string name;     // a test name: letters and digits
    std::string message;  // the whole message file
};

inline std::string HostileRepeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

inline std::string HostileHtmlMessage(const std::string& body) {
    return "From: a@example.com\r\nTo: b@example.com\r\nSubject: Hostile\r\n"
           "Date: Tue, 1 Oct 2019 14:30:05 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/html; charset=utf-8\r\n\r\n<html><body>" +
           body + "<p>" + kHostileEnd + "</p></body></html>\r\n";
}

// The body with one picture part, Content-ID <logo>, beside it.
inline std::string HostileCidMessage(const std::string& body) {
    return "From: a@example.com\r\nTo: b@example.com\r\nSubject: Hostile\r\n"
           "Date: Tue, 1 Oct 2019 14:30:05 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/related; boundary=\"B\"\r\n\r\n"
           "--B\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body>" +
           body + "<p>" + kHostileEnd +
           "</p></body></html>\r\n"
           "--B\r\nContent-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <logo>\r\n\r\n"
           "R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=\r\n--B--\r\n";
}

inline std::vector<HostileHtml> HostileHtmlCases() {
    auto tables = [](int depth) {
        return HostileRepeat("<table><tr><td>", depth) + "x" + HostileRepeat("</td></tr></table>", depth);
    };
    const std::string cell = "<tr><td>x</td></tr></table>";
    return {
        {"TablesNested15", HostileHtmlMessage(tables(15))},
        {"TablesNested20", HostileHtmlMessage(tables(20))},
        {"TablesNested100000", HostileHtmlMessage(tables(100000))},
        {"CellPadding", HostileHtmlMessage("<table cellpadding=100000000>" + cell)},
        {"CellSpacing", HostileHtmlMessage("<table cellspacing=100000000>" + cell)},
        {"CssPadding", HostileHtmlMessage("<table><tr><td style=\"padding:100000000px\">x</td></tr></table>")},
        {"CssMargin", HostileHtmlMessage("<table style=\"margin:100000000px\">" + cell)},
        {"StyleSheetPadding", HostileHtmlMessage("<style>td{padding:1e9px}</style><table>" + cell)},
        {"EntityPadding", HostileHtmlMessage("<table><tr><td style=\"padding:1&#48;0000000px\">x</td></tr></table>")},
        {"WideRowOverManyRows", HostileHtmlMessage("<table><tr>" + HostileRepeat("<td>x", 1000) + "</tr>" +
                                                    HostileRepeat("<tr><td>y</td></tr>", 1000) + "</table>")},
        {"ColspanOverRows", HostileHtmlMessage("<table><tr><td colspan=100000>x</td></tr>" +
                                                HostileRepeat("<tr><td>y</td></tr>", 1000) + "</table>")},
        {"Divs16000", HostileHtmlMessage(HostileRepeat("<div>", 16000) + "x" + HostileRepeat("</div>", 16000))},
        {"Divs100000", HostileHtmlMessage(HostileRepeat("<div>", 100000) + "x" + HostileRepeat("</div>", 100000))},
        {"UnclosedWbr100000", HostileHtmlMessage(HostileRepeat("<wbr>", 100000) + "x")},
        {"UnclosedBIU8000", HostileHtmlMessage(HostileRepeat("<b><i><u>", 8000) + "x")},
        {"UnclosedBIU100000", HostileHtmlMessage(HostileRepeat("<b><i><u>", 100000) + "x")},
        {"Pictures10000InOneParagraph", HostileHtmlMessage("<p>" + HostileRepeat("<img src=\"a.png\">", 10000))},
        {"Pictures100000InOneParagraph", HostileHtmlMessage("<p>" + HostileRepeat("<img src=\"a.png\">", 100000))},
        {"CidPicture100000", HostileCidMessage(HostileRepeat("<img src=\"cid:logo\">", 100000))},
        {"CidPicture100000Paragraphs", HostileCidMessage(HostileRepeat("<p><img src=\"cid:logo\"></p>", 100000))},
        {"List200000", HostileHtmlMessage("<ul>" + HostileRepeat("<li>item</li>\n", 200000) + "</ul>")},
        {"NumberedList200000", HostileHtmlMessage("<ol>" + HostileRepeat("<li>item", 200000) + "</ol>")},
        {"HttpPictures100000", HostileHtmlMessage(HostileRepeat("<img src=\"http://127.0.0.1:9/p.png\">", 100000))},
    };
}

// Bodies whose every length is within the cap but whose sum passes about 2^23 px, where Qt's
// layout of a line never ends; and bodies whose style selection multiplies (rules x elements
// x classes, style blocks x elements), or that nest elements Qt reads as markup where a
// looser reader sees text.
inline std::vector<HostileHtml> HostileSumCases() {
    const std::string paragraphs = HostileRepeat("<p>x</p>", 850);
    auto styled = [&paragraphs](const std::string& css) {
        return HostileHtmlMessage("<style>" + css + "</style>" + paragraphs);
    };
    std::string rules, classes;
    for (int i = 0; i < 5000; ++i) rules += ".c" + std::to_string(i) + "{color:red}";
    for (int i = 0; i < 200; ++i) classes += (i ? " c" : "c") + std::to_string(i);
    std::string blocks;
    for (int i = 0; i < 10000; ++i) blocks += "<style>.c" + std::to_string(i) + "{color:red}</style>";
    const std::string picture = "<img src=\"cid:logo\" width=10000 height=10000>";
    std::string junk;  // a title of punctuation, as in a message written to exhaust a parser
    const char pattern[] = "<;,.()-=[]{}:?>";
    while (junk.size() < 1100000) junk += pattern;
    return {
        {"SumStyleMarginTop", styled("p{margin-top:10000px}")},
        {"SumStyleFontSize", styled("p{font-size:10000px}")},
        {"SumStyleLineHeight", styled("p{line-height:10000px}")},
        {"SumStyleLineFactor", styled("p{line-height:10000}")},
        {"SumStylePercentMargin", styled("p{margin-top:10000%}")},
        {"SumPictureHeights", HostileCidMessage(HostileRepeat("<p><img src=\"cid:logo\" height=10000></p>", 900))},
        {"SumPictures25x200",
         HostileCidMessage(HostileRepeat("<p>" + HostileRepeat(picture, 200) + "</p>", 25))},
        {"SumAttributeMaxima", HostileCidMessage(HostileRepeat(
                                   "<p><img src=\"cid:logo\" width=10000 height=10000 hspace=10000 vspace=10000>"
                                   "<font size=99999999>x</font><hr size=10000 width=10000></p>", 900))},
        {"StyleRulesTimesClasses", HostileHtmlMessage("<style>" + rules + "</style>" +
                                                      HostileRepeat("<p class=\"" + classes + "\">x</p>", 2000))},
        {"StyleBlocks10000", HostileHtmlMessage(blocks + "<p>x</p>")},
        {"JunkTitle", HostileHtmlMessage("<title>" + junk + "</title><p>x</p>")},
        {"DivsInScript100000", HostileHtmlMessage("<script>" + HostileRepeat("<div>", 100000) + "</script><p>x</p>")},
    };
}
