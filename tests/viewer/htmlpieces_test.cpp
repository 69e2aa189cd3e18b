/*
 * Tests for HtmlPieceCutter and HtmlTextBytes. Cut drains a cutter into a list of pieces, and
 * ExpectTiling checks that those pieces cover the text end to end. Each test builds a long message
 * and checks where pieces begin. Cuts may fall between blocks, between table rows or list items,
 * or inside a paragraph at white space or after <br>. Each piece's reopen list must hold the open
 * tags that let it render alone, and no cut may fall inside markup, a multi-byte character or an
 * entity.
 */
#include "viewer/htmlpieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The loop asks AtEnd before each Next, so empty text gives one piece only if AtEnd starts false;
// ShortOrEmptyTextIsOnePiece depends on that.
std::vector<HtmlPiece> Cut(const std::string& html, size_t pieceBytes) {
    HtmlPieceCutter cutter(html, pieceBytes);
    std::vector<HtmlPiece> pieces;
    while (!cutter.AtEnd()) pieces.push_back(cutter.Next());
    return pieces;
}

// The pieces follow each other without gap or overlap and end where the text ends.
void ExpectTiling(const std::vector<HtmlPiece>& pieces, const std::string& html) {
    // Even empty text must give a piece, so an empty list fails here rather than passing the loop
    // vacuously.
    ASSERT_FALSE(pieces.empty());
    size_t at = 0;
    for (const HtmlPiece& p : pieces) {
        EXPECT_EQ(p.begin, at);
        // Equal begin and end is allowed: a piece may be empty.
        EXPECT_LE(p.begin, p.end);
        at = p.end;
    }
    // Text left after the last piece's end would be dropped from display.
    EXPECT_EQ(at, html.size());
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(HtmlPieceCutter, CutsBetweenBlocksAndReopensWhatIsOpen) {
    // Each "<p>some words here</p>\r\n" is 24 bytes, so 200 of them make 4800 bytes of body and
    // more than three 1000-byte pieces.
    const std::string html = "<html><head><style>p { color: red }</style></head><BODY bgcolor=\"#ffffff\">"
                             "<div class=\"outer\">" + Repeat("<p>some words here</p>\r\n", 200) + "</div></BODY></html>";
    const auto pieces = Cut(html, 1000);
    ExpectTiling(pieces, html);
    ASSERT_GT(pieces.size(), 3u);
    // The first piece starts at the start of the text and needs no tags reopened.
    EXPECT_TRUE(pieces[0].reopen.empty());
    // The first and last pieces are skipped: the last may be short and holds the closing tags.
    for (size_t i = 1; i + 1 < pieces.size(); ++i) {
        SCOPED_TRACE(i);
        const HtmlPiece& p = pieces[i];
        EXPECT_FALSE(p.insideBlock);
        // Cut after a paragraph, with the body and the div open and the style sheet known.
        EXPECT_EQ(html.compare(p.begin - 4, 4, "</p>"), 0) << html.substr(p.begin - 4, 20);
        // Only body and div are reopened, with their attributes and case kept; html and head are
        // not.
        EXPECT_EQ(p.reopen, (std::vector<std::string>{"<BODY bgcolor=\"#ffffff\">", "<div class=\"outer\">"}));
        EXPECT_EQ(p.bodyIndex, 0);
        EXPECT_EQ(p.styles, "<style>p { color: red }</style>");
        // A bound of twice the piece length.
        EXPECT_LT(p.end - p.begin, 2000u);
    }
}

TEST(HtmlPieceCutter, KeepsATableWholeUntilItIsMuchLongerThanAPiece) {
    const std::string row = "<tr><td>cell text</td><td>more text</td></tr>\r\n";
    // A row is 47 bytes, so 100 rows plus the table tags come to 4715 bytes.
    const std::string table = "<table>" + Repeat(row, 100) + "</table>";  // about 5000 bytes
    const std::string html = "<body>" + table + table + "<table>" + Repeat(row, 400) +
                             "</table></body>";
    const auto pieces = Cut(html, 1000);
    ExpectTiling(pieces, html);
    // The first two tables are cut between them, the long one between rows after eight
    // piece lengths.
    ASSERT_GE(pieces.size(), 3u);
    // 6 is the length of "<body>", so the second piece starts exactly at the second table.
    EXPECT_EQ(pieces[1].begin, 6 + table.size());
    EXPECT_TRUE(pieces[1].reopen == std::vector<std::string>{"<body>"});
    for (size_t i = 2; i < pieces.size(); ++i) EXPECT_GE(pieces[i - 1].end - pieces[i - 1].begin, 1000u);
    // The long table is 400 rows, 18800 bytes, and stays whole for at least eight piece lengths
    // before a row cut.
    EXPECT_GE(pieces[2].end - pieces[2].begin, 8000u);
    ASSERT_GT(pieces.size(), 3u);
    // The continued piece reopens the table so its rows still render as rows.
    EXPECT_EQ(pieces[3].reopen, (std::vector<std::string>{"<body>", "<table>"}));
}

TEST(HtmlPieceCutter, CutsALongListBetweenItemsAfterAFewHundredItemsAtMost) {
    // Qt's time for a list grows with the square of its items: a piece holds a bounded
    // number of them, however short they are, and each piece goes on at an item.
    const std::string html = "<body><ul>" + Repeat("<li>x</li>", 5000) + "</ul><ol>" + Repeat("<li>y\r\n", 5000) +
                             "</ol></body>";
    // The 5000 items of the first list take 50000 bytes and fit one 64 KiB piece, so only the item
    // limit can force these cuts.
    const auto pieces = Cut(html, 64 * 1024);
    ExpectTiling(pieces, html);
    ASSERT_GT(pieces.size(), 10u);
    for (size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE(i);
        const HtmlPiece& p = pieces[i];
        size_t items = 0;
        // Counts every "<li>" that starts before the piece's end.
        for (size_t at = p.begin; (at = html.find("<li>", at)) < p.end; at += 4) ++items;
        EXPECT_LE(items, 300u);
        if (i == 0) continue;
        EXPECT_FALSE(p.insideBlock);
        // A piece may also begin at the second list's own start tag.
        EXPECT_TRUE(html.compare(p.begin, 4, "<li>") == 0 || html.compare(p.begin, 4, "<ol>") == 0)
            << html.substr(p.begin, 12);
    }
}

TEST(HtmlPieceCutter, ElementsHtmlClosesByItselfAreNotReopened) {
    // Paragraphs and list items that are never closed, as old mail writes them.
    const std::string html = "<body><ul>" + Repeat("<li>item <b>bold</b> text", 300) + "</ul>" +
                             Repeat("<p>paragraph text", 300) + "</body>";
    const auto pieces = Cut(html, 500);
    ExpectTiling(pieces, html);
    for (const HtmlPiece& p : pieces) {
        // Each <b> closes inside its item, so it is never open at a cut.
        for (const std::string& tag : p.reopen) EXPECT_NE(tag, "<b>");
        EXPECT_LE(p.reopen.size(), 3u);  // body, ul, li at most; or body, p
    }
}

TEST(HtmlPieceCutter, CutsInsideAParagraphOnlyWhenItMust) {
    struct Case {
        const char* what;
        std::string html;
        bool atWhiteSpace;  // else after <br> or anywhere
    };
    const Case cases[] = {
        {"lines joined by <br>", "<body><p>" + Repeat("a line of text<br>\r\n", 2000) + "</p></body>", false},
        {"one long paragraph", "<body><p>" + Repeat("word ", 5000) + "</p></body>", true},
        {"endless word", "<body><p>" + std::string(30000, 'x') + "</p></body>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pieces = Cut(c.html, 1000);
        ExpectTiling(pieces, c.html);
        ASSERT_GT(pieces.size(), 5u);
        for (size_t i = 1; i + 1 < pieces.size(); ++i) {
            const HtmlPiece& p = pieces[i];
            EXPECT_TRUE(p.insideBlock);
            // About four piece lengths is the most a paragraph piece may run before a cut is
            // forced.
            EXPECT_LE(p.end - p.begin, 4100u);
            EXPECT_EQ(p.reopen, (std::vector<std::string>{"<body>", "<p>"}));
            if (c.atWhiteSpace) {
                EXPECT_EQ(c.html[p.begin - 1], ' ');
            } else if (c.html[p.begin] != 'x') {
                EXPECT_EQ(c.html.compare(p.begin - 4, 4, "<br>"), 0) << c.html.substr(p.begin - 4, 12);
            }
        }
    }
}

TEST(HtmlPieceCutter, NeverCutsInsideATagACommentAScriptACharacterOrAnEntity) {
    // Long tags, comments and scripts, and a run of text of two-byte characters and
    // entities without any white space.
    const std::string bigTag = "<img src=\"cid:x\" alt=\"" + std::string(3000, 'a') + " > still the tag\">";
    const std::string comment = "<!-- " + std::string(3000, 'c') + " <p> -->";
    const std::string script = "<script>if (a < b) { x = \"</p>\" }" + std::string(3000, ';') + "</script>";
    // Each repeat is 13 bytes (two, five and six), 39000 bytes with no white space.
    const std::string run = Repeat("\xC3\xA9&amp;&#233;", 3000);
    const std::string html = "<body><p>" + bigTag + comment + script + run + "</p></body>";
    const auto pieces = Cut(html, 1000);
    ExpectTiling(pieces, html);
    ASSERT_GT(pieces.size(), 5u);
    for (const HtmlPiece& p : pieces) {
        if (p.begin == 0) continue;
        const size_t cut = p.begin;
        for (const std::string* markup : {&bigTag, &comment, &script}) {
            const size_t at = html.find(*markup);
            EXPECT_FALSE(cut > at && cut < at + markup->size()) << "cut at " << cut << " inside " << markup->substr(0, 12);
        }
        // A byte whose top two bits are 10 continues a multi-byte UTF-8 character.
        EXPECT_NE(static_cast<unsigned char>(html[cut]) & 0xC0, 0x80u) << "inside a character at " << cut;
        // A cut is inside an entity when the nearest "&" before it has no ";" after it and lies
        // fewer than 8 bytes back; cut is never 0 here.
        const size_t amp = html.rfind('&', cut - 1);
        const size_t semi = html.rfind(';', cut - 1);
        EXPECT_FALSE(amp != std::string::npos && (semi == std::string::npos || semi < amp) && cut - amp < 8)
            << "inside an entity at " << cut;
    }
}

TEST(HtmlPieceCutter, ShortOrEmptyTextIsOnePiece) {
    // "plain < text" checks that a stray "<" does not open a tag that runs to the end.
    for (const std::string& html : {std::string(), std::string("<p>short</p>"), std::string("plain < text")}) {
        const auto pieces = Cut(html, 1000);
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces[0].end, html.size());
    }
}

TEST(HtmlTextBytes, CountsOnlyTextOutsideMarkup) {
    // Only "abc" and "de" count, 5 bytes; style, script, comment and tags are skipped.
    EXPECT_EQ(HtmlTextBytes("<html><head><style>p{}</style><script>x<y</script></head><body><p class=a>abc</p>"
                            "<!-- no -->de</body></html>"),
              5u);
    // A "<" not followed by a tag name counts as text, so all 5 bytes count.
    EXPECT_EQ(HtmlTextBytes("a < b"), 5u);
}

}  // namespace
