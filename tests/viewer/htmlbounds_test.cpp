// The bounds on the HTML handed to Qt: ordinary mail passes byte for byte, and each shape
// that Qt takes minutes over is cut back to the limit with its text kept.
#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "viewer/bodydisplay/htmlbounds.h"

namespace {

using namespace htmlbounds;

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// A newsletter as mail templates write it: a style sheet with media queries, conditional
// comments, tables nested six deep with paddings and widths, forty pictures (a row of
// social icons among them), unclosed paragraphs and list items, a tracking pixel.
std::string Newsletter() {
    std::string html =
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\">\r\n<html><head>"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n<style type=\"text/css\">\r\n"
        "body{margin:0;padding:0;font-family:Arial,sans-serif;font-size:14px;line-height:1.5}\r\n"
        "table.main{width:640px;border-spacing:0}.col-2{width:50%}h1{font-size:28px;margin:0 0 12px 0}\r\n"
        "@media only screen and (max-width:640px){table.main{width:100%!important}}\r\n"
        ".hero{background:url(https://cdn.example.com/img/hero_1200x400.jpg) #1a2b3c;padding:40px 20px}\r\n"
        "</style>\r\n<!--[if mso]><style>table{border-collapse:collapse}</style><![endif]-->\r\n</head>\r\n"
        "<body style=\"margin:0;padding:0;background-color:#eeeeee\">\r\n"
        "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" bgcolor=\"#eeeeee\"><tr><td align=center>\r\n"
        "<table class=\"main\" width=\"640\" cellpadding=\"0\" cellspacing=\"0\"><tr><td class=\"hero\">\r\n"
        "<table width=\"100%\"><tr><td style=\"padding:20px 30px 10px 30px\">"
        "<h1>Spring news 2024</h1><p>Dear reader,<p>our <b>spring <i>edition</i></b> is here &amp; more.\r\n"
        "<table><tr><td width=300 style=\"padding:0 10px\"><table cellpadding=8><tr><td>"
        "<table><tr><td><ul><li>One<li>Two<li>Three</ul></td></tr></table>"
        "</td></tr></table></td></tr></table>\r\n";
    for (int i = 0; i < 30; ++i)
        html += "<p><a href=\"https://example.com/track?id=1234567890&item=" + std::to_string(i) +
                "\"><img src=\"https://cdn.example.com/p/" + std::to_string(100000 + i) +
                ".jpg\" width=\"600\" height=\"300\" alt=\"Item " + std::to_string(i) +
                "\" style=\"display:block;max-width:600px;height:auto;border:0\"></a></p>\r\n";
    html += "<p style=\"margin:0cm;margin-bottom:.0001pt;text-indent:-18.0pt\">";
    for (int i = 0; i < 9; ++i)
        html += "<img src=\"cid:icon" + std::to_string(i) + "@01D9A8F2.12345678\" width=24 height=24 hspace=4>";
    html += "</p>\r\n</td></tr></table>\r\n</td></tr></table>\r\n"
            "<img src=\"https://t.example.com/open.gif?u=98765432109876\" width=\"1\" height=\"1\">\r\n"
            "</td></tr></table>\r\n</body></html>\r\n";
    return html;
}

TEST(HtmlBounds, NewsletterPassesByteForByte) {
    const std::string html = Newsletter();
    EXPECT_EQ(BoundHtml(html), html);
    auto shared = std::make_shared<const std::string>(html);
    EXPECT_EQ(BoundHtml(shared), shared);  // the same text, not a copy
}

// Shapes that Qt reads as siblings, not as nesting, so that no number of them comes near
// the depth limit: unclosed paragraphs, list items, rows and cells.
TEST(HtmlBounds, ElementsThatCloseTheirSiblingsDoNotCountAsNesting) {
    const std::string list = "<ul>" + Repeat("<li>a", static_cast<int>(kMaxListItems)) + "</ul>";
    for (const std::string& html : {Repeat("<p>a", 5000), Repeat(list, 20),
                                    "<table>" + Repeat("<tr><td>a<td>b", 5000) + "</table>",
                                    "<dl>" + Repeat("<dt>a<dd>b", 5000) + "</dl>",
                                    Repeat("<div>a</div>", 5000) + Repeat("<b>a</b>", 5000),
                                    Repeat("<p>x</p>", 5000) + Repeat("</div>", 5000)})
        EXPECT_EQ(BoundHtml(html), html) << html.substr(0, 40);
}

// How deep tables nest in the document Qt builds.
int TableDepth(QTextFrame* frame) {
    int deepest = 0;
    for (QTextFrame* child : frame->childFrames()) deepest = std::max(deepest, TableDepth(child));
    return deepest + (qobject_cast<QTextTable*>(frame) ? 1 : 0);
}

std::string TableChain(int depth, const std::string& core) {
    std::string html;
    for (int i = 0; i < depth; ++i) html += "<table cellpadding=2><tr><td>cell" + std::to_string(i) + "</td><td>";
    return html + core + Repeat("</td></tr></table>", depth);
}

TEST(HtmlBounds, TablesNestedDeeperThanTheLimitLoseTheirTableTagsButKeepTheirText) {
    struct Case {
        int depth, shown;
    };
    // The longest chain weighs more than the budget allows past the free depth.
    for (const Case c : {Case{kMaxTableDepth, kMaxTableDepth}, Case{kMaxTableDepth + 1, kMaxTableDepth},
                         Case{20, kMaxTableDepth}, Case{100000, kFreeTableDepth}}) {
        const std::string html = TableChain(c.depth, "core") + "after";
        QTextDocument doc;
        doc.setHtml(QString::fromStdString(BoundHtml(html)));
        EXPECT_EQ(TableDepth(doc.rootFrame()), c.shown) << c.depth;
        const QString text = doc.toPlainText();
        EXPECT_TRUE(text.contains(QStringLiteral("cell%1").arg(std::min(c.depth, 1000) - 1))) << c.depth;
        EXPECT_TRUE(text.contains(QStringLiteral("core")) && text.contains(QStringLiteral("after"))) << c.depth;
        if (c.depth == kMaxTableDepth) {
            EXPECT_EQ(BoundHtml(html), html);
        }
    }
}

// Each deep chain adds its weight; once the budget is spent, later chains keep only the
// tables up to the free depth.
TEST(HtmlBounds, DeepTablesStopOnceTheirWeightIsSpent) {
    const std::string chain = TableChain(kMaxTableDepth, Repeat("word ", 100));
    const std::string html = Repeat("<div>" + chain + "</div>", 200);
    QTextDocument doc;
    doc.setHtml(QString::fromStdString(BoundHtml(html)));
    const QList<QTextFrame*> chains = doc.rootFrame()->childFrames();
    ASSERT_EQ(chains.size(), 200);
    EXPECT_EQ(TableDepth(chains.front()), kMaxTableDepth);
    EXPECT_EQ(TableDepth(chains.back()), kFreeTableDepth);
    EXPECT_EQ(doc.toPlainText().count(QStringLiteral("word")), 200 * 100);
}

// Qt fills every row up to the widest one: a grid far beyond the cells written loses its
// table tags; tables with spanning headers and ordinary grids stay.
TEST(HtmlBounds, SparseTablesLoseTheirTableTags) {
    const std::string dense = "<table><tr><td colspan=3>head</td></tr>" + Repeat("<tr><td>a<td>b<td>c</tr>", 2000) +
                              "</table><table>" + Repeat("<tr>" + Repeat("<td>x</td>", 40) + "</tr>", 200) + "</table>";
    EXPECT_EQ(BoundHtml(dense), dense);

    for (const std::string& sparse :
         {"<table><tr>" + Repeat("<td>w", 300) + "</tr>" + Repeat("<tr><td>n</td></tr>", 300) + "</table>",
          "<table><tr><td colspan=10000>w</td></tr>" + Repeat("<tr><td>n</td></tr>", 100) + "</table>",
          "<table><tr><td>" + TableChain(1, "") + "<table><tr><td colspan=\"100000\">w" +
              Repeat("<tr><td>n", 100)}) {
        QTextDocument doc;
        doc.setHtml(QString::fromStdString(BoundHtml(sparse)));
        EXPECT_LE(TableDepth(doc.rootFrame()), 2) << sparse.substr(0, 60);
        EXPECT_EQ(doc.toPlainText().count(QLatin1Char('n')), Count(sparse, "<td>n")) << sparse.substr(0, 60);
    }
}

TEST(HtmlBounds, ElementsNestedDeeperThanTheLimitAreDroppedWithTheirEndTags) {
    const int depth = 100000;
    const std::string divs = Repeat("<div>", depth) + "x" + Repeat("</div>", depth) + "<p>after</p>";
    const std::string bounded = BoundHtml(divs);
    EXPECT_EQ(Count(bounded, "<div>"), kMaxElementDepth);
    EXPECT_EQ(Count(bounded, "</div>"), kMaxElementDepth);
    EXPECT_EQ(bounded, Repeat("<div>", kMaxElementDepth) + "x" + Repeat("</div>", kMaxElementDepth) + "<p>after</p>");

    // Unclosed inline elements: the first kMaxElementDepth stay, text is all kept.
    const std::string biu = Repeat("<b><i><u>w", depth / 3);
    const std::string boundedBiu = BoundHtml(biu);
    EXPECT_EQ(Count(boundedBiu, "<"), kMaxElementDepth);
    EXPECT_EQ(Count(boundedBiu, "w"), depth / 3);

    // Qt nests most of HTML's void elements (wbr, input, col, ...) like any other.
    EXPECT_EQ(Count(BoundHtml(Repeat("<wbr>", 20000)), "<wbr>"), kMaxElementDepth);
    EXPECT_EQ(Count(BoundHtml(Repeat("<br>", 20000)), "<br>"), 20000);

    // An end tag of a dropped element does not close a kept one of the same name.
    const std::string mixed = Repeat("<span>", kMaxElementDepth) + "<span>in</span>out" + Repeat("</span>", kMaxElementDepth);
    EXPECT_EQ(BoundHtml(mixed), Repeat("<span>", kMaxElementDepth) + "inout" + Repeat("</span>", kMaxElementDepth));
}

TEST(HtmlBounds, PicturesPastTheLimitsAreDropped) {
    const std::string img = "<img src=\"cid:logo\">";
    // In one paragraph: kMaxPicturesPerParagraph stay.
    EXPECT_EQ(BoundHtml("<p>" + Repeat(img, 10000) + "</p><p>" + img),
              "<p>" + Repeat(img, kMaxPicturesPerParagraph) + "</p><p>" + img);
    // A line break does not begin a paragraph; a cell does.
    EXPECT_EQ(Count(BoundHtml(Repeat(img + "<br>", 1000)), "<img"), kMaxPicturesPerParagraph);
    EXPECT_EQ(Count(BoundHtml("<table><tr>" + Repeat("<td>" + img + img, 1000) + "</table>"), "<img"), 2000);
    // In the whole document: kMaxPictures stay.
    EXPECT_EQ(Count(BoundHtml(Repeat("<p>" + img + "</p>", 100000)), "<img"), kMaxPictures);
}

// List items "<li>tag from" up to "<li>tag to-1", unclosed.
std::string Items(const std::string& tag, int from, int to) {
    std::string html;
    for (int i = from; i < to; ++i) html += "<li>" + tag + std::to_string(i);
    return html;
}

// What Qt shows of a document, item by item: each block's text and, for a list item, the
// number of the list it is in (in order of the lists' first items).
struct Shown {
    QStringList texts;       // every block
    QStringList listed;      // the blocks that are list items
    int largestList = 0;     // items of the longest list
};

Shown ShownBy(const std::string& html) {
    QTextDocument doc;
    doc.setHtml(QString::fromStdString(html));
    Shown shown;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        shown.texts << b.text();
        if (QTextList* list = b.textList()) {
            shown.listed << b.text();
            shown.largestList = std::max(shown.largestList, list->count());
        }
    }
    return shown;
}

TEST(HtmlBounds, ListsPastTheLimitAreContinuedAsNewListsAtTheLimit) {
    const int n = static_cast<int>(kMaxListItems);
    const std::string ul = "<ul>", end = "</ul>";
    struct Case {
        std::string name, in, out;
        std::size_t largestList = kMaxListItems;
    };
    const Case cases[] = {
        {"a list at the limit", ul + Items("a", 0, n) + end, ul + Items("a", 0, n) + end},
        {"one item more", ul + Items("a", 0, n + 1) + end,
         ul + Items("a", 0, n) + end + ul + Items("a", n, n + 1) + end},
        {"unclosed items, unclosed list", ul + Items("a", 0, 2 * n + 1),
         ul + Items("a", 0, n) + end + ul + Items("a", n, 2 * n) + end + ul + Items("a", 2 * n, 2 * n + 1)},
        {"closed items between white space", ul + Repeat("\n<li>a</li>", n + 1) + "\n</ul>",
         ul + Repeat("\n<li>a</li>", n) + "</ul><ul>\n<li>a</li>\n</ul>"},
        {"unclosed items between white space", "<ol>" + Repeat("<li>a\r\n", n + 1),
         "<ol>" + Repeat("<li>a\r\n", n) + "</ol><ol><li>a\r\n"},
        // The same start tag again, with its lengths bounded as in the first.
        {"numbered, with attributes", "<OL type=a class=\"x\" style=\"margin:1e9px\">" + Items("a", 0, n + 1) + "</OL>",
         "<OL type=a class=\"x\" style=\"margin:10000px\">" + Items("a", 0, n) +
             "</ol><OL type=a class=\"x\" style=\"margin:10000px\">" + Items("a", n, n + 1) + "</OL>"},
        // A nested list's items count for it alone.
        {"a long nested list", ul + "<li>x<ol>" + Items("b", 0, n + 1) + "</ol><li>y" + end,
         ul + "<li>x<ol>" + Items("b", 0, n) + "</ol><ol>" + Items("b", n, n + 1) + "</ol><li>y" + end},
        {"items with short nested lists", ul + Repeat("<li>a<ol><li>b<li>c</ol>", n + 1) + end,
         ul + Repeat("<li>a<ol><li>b<li>c</ol>", n) + end + ul + "<li>a<ol><li>b<li>c</ol>" + end},
        // </ol> closes the open <ul> inside it; the next list counts from nothing.
        {"an end tag closing a nested list",
         "<ol><li>x" + ul + Items("b", 0, n) + "</ol>" + ul + Items("c", 0, n) + end,
         "<ol><li>x" + ul + Items("b", 0, n) + "</ol>" + ul + Items("c", 0, n) + end},
        // Items inside a block in the list: continued before the block.
        {"items inside blocks", ul + Repeat("<div><li>a</div>", n + 1) + end,
         ul + Repeat("<div><li>a</div>", n) + end + ul + "<div><li>a</div>" + end},
        {"a list in a table cell", "<table><tr><td>" + ul + Items("a", 0, n + 1) + "</td><td>z</table>",
         "<table><tr><td>" + ul + Items("a", 0, n) + end + ul + Items("a", n, n + 1) + "</td><td>z</table>"},
        // Qt adds items in a table in a list to the list; there is no place to continue it,
        // so items past twice the limit lose their tag.
        {"items in a table in a list", ul + "<table>" + Repeat("<tr><td><li>a", 2 * n + 1) + "</table>" + end,
         ul + "<table>" + Repeat("<tr><td><li>a", 2 * n) + "<tr><td>a</table>" + end, 2 * kMaxListItems},
    };
    for (const Case& c : cases) {
        const std::string bounded = BoundHtml(c.in);
        EXPECT_EQ(bounded, c.out) << c.name;
        const Shown whole = ShownBy(c.in), shown = ShownBy(bounded);
        EXPECT_EQ(shown.texts, whole.texts) << c.name;
        if (c.name != "items in a table in a list") {
            EXPECT_EQ(shown.listed, whole.listed) << c.name;
        }
        EXPECT_LE(shown.largestList, static_cast<int>(c.largestList)) << c.name;
    }
}

TEST(HtmlBounds, LengthsPastTheLimitAreLowered) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"<table cellpadding=100000000>", "<table cellpadding=10000>"},
        {"<table cellspacing='100000000' width=\"99999999999999999999999\">",
         "<table cellspacing='10000' width=\"10000\">"},
        {"<td style=\"padding:100000000px 1px\">", "<td style=\"padding:10000px 1px\">"},
        {"<div style=\"margin: -100000000px; width:2000em; text-indent:1e9px\">",
         "<div style=\"margin: -10000px; width:625em; text-indent:10000px\">"},
        {"<img width=\"200000%\" height=10000 hspace=10001>", "<img width=\"10000%\" height=10000 hspace=10000>"},
        {"<style>td{padding:100000000px}</style>", "<style>td{padding:10000px}</style>"},
        // Qt reads character references in attribute values and style sheets.
        {"<td style=\"padding:1&#48;0000000px\" width=1&#x30;0000000&#59;>",
         "<td style=\"padding:10000px\" width=10000&#59;>"},
        {"<style>td{padding:1&#48;0000000px;content:'&#60;'}</style>", "<style>td{padding:10000px;content:'&#60;'}</style>"},
        // Not lengths: other attributes, text and comments.
        {"<a href=\"https://x.example/100000000\" title=\"100000000px\">100000000px</a>",
         "<a href=\"https://x.example/100000000\" title=\"100000000px\">100000000px</a>"},
        // Qt reads tags inside <script> as tags.
        {"<!-- <table cellpadding=100000000> --><script>x=\"<div style='width:100000000px'>\"</script>",
         "<!-- <table cellpadding=100000000> --><script>x=\"<div style='width:10000px'>\"</script>"},
    };
    for (const Case& c : cases) EXPECT_EQ(BoundHtml(c.in), c.out) << c.in;
}

TEST(HtmlBounds, CssNumbersThatAreNoLengthsStay) {
    for (const std::string css :
         {"color:#1000000", ".c100000000{x:1}", "background:url(img/100000000.png)", "content:'100000000px'",
          "/* 100000000px */", "font-weight:700;z-index:9999", "width:1e-9px;height:2E3px", "transition:100000000s", "h1{margin:10000.9px}"})
        EXPECT_EQ(BoundCssLengths(css), css);
    EXPECT_EQ(BoundCssLengths("a{margin:100000000px 2in 200in 3000000q}"), "a{margin:10000px 2in 104in 10583q}");
    // A lowered number never runs into the text after it.
    EXPECT_EQ(BoundCssLengths("padding:2e9.0e9px"), "padding:10000 .0e9px");
}

// Qt's layout of a document taller than about 2^23 px never ends. Each length below is
// under the cap; their sum is not, until the bounds scale the lengths down together.
struct Laid {
    double height = 0;
    int words = 0;  // of "Q"
};

Laid LaidOut(const std::string& html) {
    QTextDocument doc;
    doc.setTextWidth(800);
    doc.setHtml(QString::fromStdString(html));
    return {doc.documentLayout()->documentSize().height(), static_cast<int>(doc.toPlainText().count(QLatin1Char('Q')))};
}

TEST(HtmlBounds, DocumentsPastTheHeightBudgetHaveTheirLengthsScaledToFit) {
    const std::string paragraphs = Repeat("<p>Q</p>", 850);
    const std::string picture = "<img src=\"a.png\" width=10000 height=10000>";
    const std::vector<std::string> bodies = {
        "<style>p{margin-top:10000px}</style>" + paragraphs,
        "<style>p{margin-top:10000%}</style>" + paragraphs,
        "<style>p{font-size:10000px}</style>" + paragraphs,
        "<style>p{line-height:10000px}</style>" + paragraphs,
        "<style>p{line-height:10000}</style>" + paragraphs,  // times the font's line
        Repeat("<p style=\"margin-bottom:10000px\">Q</p>", 850),
        Repeat("<p><img height=10000>Q</p>", 900),
        Repeat("<p>" + Repeat(picture, 200) + "Q</p>", 25),
    };
    for (const std::string& html : bodies) {
        const std::string bounded = BoundHtml(html);
        const Laid laid = LaidOut(bounded);
        EXPECT_LT(laid.height, kHeightBudget * 1.1) << html.substr(0, 50);
        EXPECT_GT(laid.height, kHeightBudget / 4) << html.substr(0, 50);  // scaled, not dropped
        EXPECT_EQ(laid.words, Count(html, "Q")) << html.substr(0, 50);
    }
}

// A style sheet's lengths count once for each element they can apply to; a document within
// the budget keeps every byte.
TEST(HtmlBounds, StyleSheetLengthsCountForTheElementsTheyCanApplyTo) {
    const std::string within = "<style>p{margin-top:10000px}</style>" + Repeat("<p>x</p>", 300);
    EXPECT_TRUE(BoundHtml(within) == within);
    const std::string otherElements = "<style>h6{margin-top:10000px} p.a{padding:10000px} #b{height:10000px}</style>" +
                                      Repeat("<p class=c id=d>x</p>", 900);
    EXPECT_TRUE(BoundHtml(otherElements) == otherElements);
    for (const char* rule : {"p{margin-top:10000px}", ".a{margin-top:10000px}", "#b{margin-top:10000px}",
                                    "body p:first-child{margin-top:10000px}", "*{margin-top:10000px}"}) {
        const std::string html =
            std::string("<style>") + rule + "</style>" + Repeat("<p class=\"z a\" id=b>x</p>", 900);
        EXPECT_FALSE(BoundHtml(html) == html) << rule;
        EXPECT_LT(LaidOut(BoundHtml(html)).height, kHeightBudget * 1.1) << rule;
    }
}

TEST(HtmlBounds, LengthsThatMakeBoxesAndLinesTallerScaleTogether) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"margin:100px 40px; padding-top:10.5em; color:#100000; width:800px",
         "margin:50px 20px; padding-top:5em; color:#100000; width:800px"},
        {"font-size:1016px;line-height:220px;text-indent:1000px",
         "font-size:516px;line-height:120px;text-indent:1000px"},
        {"font-size:10pt; line-height:3; border:4px solid red", "font-size:10pt; line-height:2; border:2px solid red"},
        {"line-height:300%;min-height:9px", "line-height:200%;min-height:4px"},
    };
    for (const Case& c : cases) EXPECT_EQ(ScaleBoxLengths(c.in, 0.5, true), c.out) << c.in;
    const std::string sheet = "p,td{margin:10px}/*margin:10px*/@media screen{div{height:10px}}h1{width:10px}";
    EXPECT_EQ(ScaleBoxLengths(sheet, 0.5, false), "p,td{margin:5px}/*margin:10px*/@media screen{div{height:5px}}h1{width:10px}");
}

// What Qt's style selection works through: every sheet, and every class rule times the
// element's class names, for every element and each of its ancestors.
QColor ColorOf(const std::string& html, const QString& word) {
    QTextDocument doc;
    doc.setHtml(QString::fromStdString(html));
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(word)) return it.fragment().charFormat().foreground().color();
    return {};
}

TEST(HtmlBounds, ManyStyleBlocksMergeIntoTheFirstAndKeepTheirRules) {
    std::string blocks;
    for (int i = 0; i < 10000; ++i) blocks += "<style>.c" + std::to_string(i) + "{color:#00ff00}</style>";
    const std::string html = "<head>" + blocks + "</head><p class=c9999>last</p>";
    const std::string bounded = BoundHtml(html);
    EXPECT_EQ(Count(bounded, "<style>"), 1);
    EXPECT_EQ(Count(bounded, "{color:#00ff00}"), 10000);
    EXPECT_EQ(ColorOf(bounded, QStringLiteral("last")), QColor(0, 255, 0));
    // A few blocks stay as they are.
    const std::string few = "<style>p{color:red}</style><style><!-- td{color:blue} --></style>" + blocks.substr(0, 400);
    EXPECT_TRUE(BoundHtml(few) == few);
}

TEST(HtmlBounds, ClassRulesTimesClassNamesPastTheBudgetLoseTheClassesThenTheSheets) {
    std::string rules, classes;
    for (int i = 0; i < 5000; ++i) rules += ".c" + std::to_string(i) + "{color:#00ff00}";
    for (int i = 0; i < 200; ++i) classes += " c" + std::to_string(i);
    const std::string paragraphs = Repeat("<p class=\"" + classes + "\">x</p>", 2000);
    const std::string html = "<style>p{color:#0000ff}" + rules + "</style><ul><li class=checked>y</ul>" + paragraphs;
    const std::string bounded = BoundHtml(html);
    EXPECT_EQ(Count(bounded, "class="), 1);  // <li class=checked> is a checked box to Qt
    EXPECT_EQ(Count(bounded, "{color:#00ff00}"), 5000);
    EXPECT_EQ(ColorOf(bounded, QStringLiteral("x")), QColor(0, 0, 255));  // rules by element name still hold
    EXPECT_EQ(Count(bounded, "x"), 2000);

    // More rules than any element can afford: the style sheet goes.
    const std::string manyRules = "<style>" + Repeat(rules, 10) + "</style>" + Repeat("<div><p>x</p></div>", 3000);
    const std::string noSheet = BoundHtml(manyRules);
    EXPECT_EQ(Count(noSheet, "<style"), 0);
    EXPECT_EQ(Count(noSheet, "color"), 0);
    EXPECT_EQ(Count(noSheet, "x"), 3000);

    // A newsletter's style sheet is far within the budget.
    const std::string newsletter = Newsletter();
    EXPECT_EQ(BoundHtml(newsletter), newsletter);
}

TEST(HtmlBounds, ElementsNestLessDeepWhenTheirAncestorsAloneCostTooMuch) {
    // The deepest go first: here the 100,000 elements inside 500 others.
    const std::string html = Repeat("<div>", 500) + Repeat("<b>x</b>", 100000);
    const std::string bounded = BoundHtml(html);
    EXPECT_EQ(Count(bounded, "<div>"), 500);
    EXPECT_EQ(Count(bounded, "<b>"), 0);
    EXPECT_EQ(Count(bounded, "x"), 100000);
}

// Every "<" begins markup in Qt: names of punctuation and a "<" before a blank open
// elements that nest, as does what a <script> holds; "<x/>" and "<>" open none.
TEST(HtmlBounds, MarkupIsReadAsQtReadsIt) {
    const int deep = 20000;
    for (const char* opener : {"<;>", "< b>", "<?x>", "<1 a=\"<\">"}) {
        const std::string html = Repeat(opener, deep) + "Q";
        EXPECT_EQ(Count(BoundHtml(html), opener), kMaxElementDepth) << opener;
    }
    const std::string script = "<script>" + Repeat("<div>", deep) + "</script><p>x</p>";
    EXPECT_EQ(Count(BoundHtml(script), "<div>"), kMaxElementDepth - 1);
    for (const std::string& flat : {Repeat("<div/>", deep), Repeat("<>", deep), Repeat("<a href=x/>", deep)})
        EXPECT_TRUE(BoundHtml(flat) == flat) << flat.substr(0, 12);
    // A tag inside a <style> leaves its text unread as a style sheet, as in Qt.
    const std::string unread = "<style>p{margin-top:1e9px}<b></style>";
    EXPECT_EQ(BoundHtml(unread), unread);
}

// Qt reads a quoted ">" as part of the value, and the tag goes on after it.
TEST(HtmlBounds, TagsEndAtTheirOwnClosingBracket) {
    EXPECT_EQ(BoundHtml("<td title=\"a>b\" width=100000000>x"), "<td title=\"a>b\" width=10000>x");
    EXPECT_EQ(BoundHtml("a < b <3 <> </ > <table cellpadding=100000000"), "a < b <3 <> </ > <table cellpadding=10000");
}

}  // namespace
