/*
 * Tests MakeHtmlFill, which builds a QTextDocument from HTML over repeated Step calls, against
 * setHtml of the whole text. The two documents are compared block by block with ShownBlocks.
 * TopLevelCuts gives the places where the text may be split for a given piece size, and Step is
 * called until it returns false. The tests use fixed cases, seeded random documents and one check
 * that only over-long paragraphs are cut.
 */
#include "viewer/bodydisplay/documentfill.h"

#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "document_shown.h"
#include "viewer/bodydisplay/htmlcuts.h"

namespace {

// The cases include a missing body, unclosed tags, tables inside divs and repeated pictures; the
// callback's names must arrive in the order PictureNames finds them in the whole document.
TEST(HtmlFill, APieceByPieceDocumentShowsWhatTheWholeOneShowsAndAsksForItsPicturesInOrder) {
    // Every cut TopLevelCuts allows, however short the pieces, reads as the whole text.
    const char* const cases[] = {
        "<html><body><div>a</div>\r\n<div>b <b>bold</b></div><div>c</div></body></html>",
        "<html><body><p>a</p><p>b</p><h1>c</h1><p style=\"margin-left:20px\">d</p>\r\n</body></html>",
        "<body><blockquote type=cite><div>a</div><div>b</div></blockquote><blockquote type=cite><div>c</div>"
        "</blockquote></body>",
        "<body><p>x</p><ol><li>a<li>b</ol><div>y</div><ol><li>c<li>d</ol><ul><li>e</ul><p>f</p></body>",
        "<body><p>x</p><table border=1><tr><td>a<td>b</table><div>after</div><div><table><tr><td>c</table></div>"
        "<p>end</p></body>",
        "<body><pre>a\nb</pre><pre>c\nd</pre><hr><p>z</p><center>c</center><div>text<br>more</div></body>",
        "<body bgcolor=white>loose text <div><img src=\"p1.png\"> aa</div><p><img src=\"p2.png\"></p>"
        "<div><span>x</span><img src=\"p1.png\"></div></body>",
        "<body><p>un <b>bo <p>closed by nothing</p><div>d</div></body>",
        "<div>no</div><div>body</div><p>tag</p>",
    };
    for (const char* html : cases) {
        SCOPED_TRACE(html);
        QTextDocument whole;
        whole.setHtml(QString::fromUtf8(html));
        std::vector<QString> pictures = PictureNames(whole, 0);
        // The piece sizes run 1, 4, 7 and so on up to 40, so both the smallest cuts and cuts
        // spanning several elements are tried.
        for (std::size_t pieceBytes = 1; pieceBytes <= 40; pieceBytes += 3) {
            SCOPED_TRACE(pieceBytes);
            QTextDocument doc;
            std::vector<QString> asked;
            // TopLevelCuts reads the same string that the fill reads, so the cut offsets refer to
            // that text.
            const auto text = std::make_shared<const std::string>(html);
            auto fill = MakeHtmlFill(
                doc, text,
                [&](const std::vector<QString>& names) { asked.insert(asked.end(), names.begin(), names.end()); },
                TopLevelCuts(*text, pieceBytes));
            // Step returns true while work remains, so this empty loop runs the fill to its end.
            while (fill->Step()) {
            }
            EXPECT_EQ(ShownBlocks(doc), ShownBlocks(whole));
            EXPECT_EQ(asked, pictures);
        }
    }
}

// Random documents of the given top-level content (each with %d for a number), made with a
// fixed seed: read in pieces at every cut TopLevelCuts allows, each shows block by block
// what the whole shows.
template <std::size_t N>
void ExpectRandomDocumentsReadInPiecesShowTheWhole(const char* const (&blocks)[N], unsigned seed, int rounds,
                                                   int longest) {
    // The fixed seed makes each failing document reproducible.
    std::mt19937 rng(seed);
    for (int round = 0; round < rounds; ++round) {
        // Two rounds in three wrap the blocks in html and body tags; every third round has
        // neither.
        std::string html = round % 3 ? "<html><body>" : "";
        // Each document has between 2 and longest + 1 blocks; for longest 12 that is 2 to 13.
        const int n = 2 + static_cast<int>(rng() % longest);
        for (int i = 0; i < n; ++i) {
            char block[200];
            // Templates without %d ignore the extra argument, and 200 bytes holds the longest
            // template with its number.
            std::snprintf(block, sizeof block, blocks[rng() % N], i);
            html += block;
        }
        if (round % 3) html += "</body></html>";
        SCOPED_TRACE(html);
        QTextDocument whole;
        whole.setHtml(QString::fromStdString(html));
        const auto text = std::make_shared<const std::string>(html);
        // The piece sizes are 1, 8, 15, 22 and 29. No picture callback is passed here.
        for (std::size_t pieceBytes = 1; pieceBytes < 30; pieceBytes += 7) {
            QTextDocument doc;
            auto fill = MakeHtmlFill(doc, text, nullptr, TopLevelCuts(*text, pieceBytes));
            while (fill->Step()) {
            }
            // ASSERT returns from the whole helper, so the first mismatch ends all rounds and its
            // SCOPED_TRACE names that document.
            ASSERT_EQ(ShownBlocks(doc), ShownBlocks(whole)) << pieceBytes;
        }
    }
}

// The blocks mix well-formed elements with stray closing tags, unclosed tags, comments and bare
// whitespace. There are 2000 rounds of up to 13 blocks.
TEST(HtmlFill, RandomDocumentsReadInPiecesShowWhatTheWholeShows) {
    const char* const blocks[] = {
        "<div>t%d</div>", "<p>p%d <b>b</b></p>", "<h2>h%d</h2>", "<pre>a%d\nb</pre>",
        "<blockquote type=cite><div>q%d</div></blockquote>", "<ul><li>u%d<li>v</ul>",
        "<ol><li>o%d<ol><li>n</ol></ol>", "<table border=1><tr><td>c%d<td>d</table>", "<hr>", "loose%d ",
        "<center>c%d</center>", "<div><span>s%d</span></div>", "<p align=right>r%d</p>",
        "<div style=\"margin-top:20px\">m%d</div>", "<img src=\"x%d.png\">", "<br>", "\r\n",
        "<div><table><tr><td>x%d</table></div>", "<p>", "<div>open%d", "</div>", "<font color=red>f%d</font>",
        "<a name=a%d></a>", "<div></div>", "<p></p>", "<dl><dt>t%d<dd>d</dl>", "<address>ad%d</address>", "&nbsp;",
        "<p> </p>", "<div>t%d<br></div>", "<p>x%d<br><br></p>", "<div>y%d<img src=\"i.png\"></div>", "<!-- c -->",
        "<h1>H%d</h1>", "<div>a%d<div>inner</div></div>", "<p>a%d<ul><li>in</ul></p>",
        "<div>z%d<table><tr><td>t</table></div>", "<b>unclosed%d", "<span><div>sp%d</div></span>", "<li>stray%d",
        "<tr><td>tr%d", "<div dir=rtl>rtl%d</div>", "<p style=\"text-indent:20px\">ti%d</p>",
        "<h3 style=\"margin-bottom:0\">h3%d</h3>", "\n   ", "<blockquote>bq%d<br>x</blockquote>", "<p>unclosed p%d",
        "</p>", "</b>", "<font face=Arial><div>fa%d</div></font>", "<div align=center>al%d</div>",
        "<pre>\nlead%d</pre>", "<p><br></p>", "<div>&nbsp;</div>", "<div><b>bold%d</b></div>",
        "<div style=\"background-color:#eee\">bg%d</div>", "<table><tr><td>open%d<td>cells</table>",
        "<table><tr><td>x%d</p></table>", "<ul><li>l%d<li>m</ul>", "<div><p>para%d</div>", "<a href=x>link%d</a>",
        "<p><a name=n%d></a>text</p>", "<div>z<a name=q%d></a></div>"};
    ExpectRandomDocumentsReadInPiecesShowTheWhole(blocks, 7, 2000, 12);
}

// Lists one after another (as the HTML bounds continue a long one), among lists of other
// shapes and the blocks around them.
TEST(HtmlFill, RandomListsReadInPiecesShowWhatTheWholeShows) {
    const char* const blocks[] = {
        "<ul><li>u%d<li>v</ul>", "<ol><li>o%d</li>\r\n<li>p</li></ol>", "\r\n", "<!-- c -->",
        "<ol type=a><li>a%d<li>b<li>c</ol>", "<ul type=square><li><b>x%d</b> y<li>z</ul>", "<ol><li>unclosed%d",
        "<ul><li>br%d<br>b</ul>", "<ol style=\"margin-left:30px\"><li>s%d</ol>",
        "<ul><li><img src=\"l%d.png\"> pic</ul>",
        "<ol><li></ol>", "<ul>\n<li>w%d</ul>", "<ol><li>n%d<ol><li>nested</ol></ol>", "<ul><li><p>para%d</ul>",
        "<ul><li>t%d<table><tr><td>cell</table></ul>", "<div>d%d</div>", "<p>p%d</p>", "loose%d ", "<hr>",
        "<ol><li>e%d</li></ol>", "<ul><li>q%d</li>\n</ul>\n", "<OL><LI>up%d</OL>", "<ul><li>k%d</li><li>l</li></ul>",
        "<ul><li>a%d<a name=x></a></ul>", "</ul>", "<li>stray%d", "<ol><li><ul><li>in%d</ul></ol>",
        "<ul><li>dir%d</ul dir=rtl>", "<ol dir=rtl><li>rtl%d</ol>", "<ul><li style=\"margin-top:9px\">m%d</ul>",
        "<ul><li><font color=red>f%d</font></ul>", "<ol><li>x%d<li><b>y</ol>", "<ul><li>open<b>b%d</ul>",
        "<ul><li>a%d</li>text<li>b</ul>", "<ol><li>ws%d\r\n</ol>", "<ul><li>a%d\n<li>b\n</ul>",
        "<ol><li>c%d</li>\r\n<li>d</li></ol>\r\n", "<ul><li>x%d<li>y</ul>\n<!-- c -->\n"};
    // There are 3000 rounds of up to 15 blocks, with seed 11.
    ExpectRandomDocumentsReadInPiecesShowTheWhole(blocks, 11, 3000, 14);
}

TEST(HtmlFill, OnlyParagraphsLongerThanALayoutTakesAtOnceAreCut) {
    // The 12,000 words come to 108,890 characters; the third paragraph takes the first 60,000 of
    // them.
    const std::string words = [] {
        std::string w;
        for (int i = 0; i < 12000; ++i) w += "word" + std::to_string(i) + " ";
        return w;
    }();
    const auto html = std::make_shared<const std::string>("<p>short</p><p>" + words + "</p><p>" +
                                                          words.substr(0, 60000) + "</p>");
    QTextDocument doc;
    auto fill = MakeHtmlFill(doc, html, nullptr);
    // With no cuts given, a single Step reads the whole text and reports that nothing is left.
    EXPECT_FALSE(fill->Step());
    QTextDocument whole;
    whole.setHtml(QString::fromStdString(*html));
    // The long paragraph shows in blocks of about 4,096 characters, the others as read.
    EXPECT_EQ(doc.toPlainText().remove(QChar::ParagraphSeparator).remove('\n'),
              whole.toPlainText().remove(QChar::ParagraphSeparator).remove('\n'));
    EXPECT_EQ(doc.firstBlock().text(), "short");
    // The 108,890-character paragraph must be cut: its first part may hold at most 8,192
    // characters plus the separator.
    EXPECT_LE(doc.firstBlock().next().length(), 8193);
    // The 60,000-character paragraph must arrive whole, with the same format it has in the whole
    // reading.
    EXPECT_EQ(doc.lastBlock().text(), whole.lastBlock().text());
    EXPECT_EQ(doc.lastBlock().blockFormat(), whole.lastBlock().blockFormat());
}

}  // namespace
