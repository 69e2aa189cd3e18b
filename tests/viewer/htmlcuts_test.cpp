#include "viewer/bodydisplay/htmlcuts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The text at each cut, up to the next ">".
std::vector<std::string> CutTags(const std::string& html, std::size_t pieceBytes) {
    std::vector<std::string> tags;
    for (const std::size_t cut : TopLevelCuts(html, pieceBytes).at)
        tags.push_back(html.substr(cut, html.find('>', cut) - cut + 1));
    return tags;
}

using Tags = std::vector<std::string>;

TEST(TopLevelCuts, CutsOnlyBetweenTopLevelBlocksOrListsOfLines) {
    const struct {
        const char* html;
        Tags cuts;
    } cases[] = {
        {"<html><head><title><p>t</title></head><body><div>a</div><p>b</p>\r\n<h2>c</h2></body></html>",
         {"<p>", "<h2>"}},
        // Inside elements, before or after lists, tables and rules, before or after a block
        // that holds one, and after loose text or an empty block: no cut.
        {"<body><div><p>a</p><p>b</p></div><p>c</p><ul><li>x</ul><p>d</p><table><tr><td>y</table><p>e</p><hr>"
         "<p>f</p><div> <table></table></div><div>g<ol><li>z</ol></div><p>h</p>loose<p>i</p><p></p><p>j</p>"
         "<div>k</div><!-- c -->\r\n<div>l</div>",
         {"<div>", "<div>"}},
        {"<body><blockquote type=cite><div>a</div><div>b</div></blockquote><blockquote type=cite><div>c</div>", {}},
        {"<body><blockquote type=cite>a<br>b</blockquote><blockquote type=cite>c", {"<blockquote type=cite>"}},
        // A paragraph HTML closes by itself stays open here: no cut after it.
        {"<body><p>a<p>b<div>c</div>", {}},
        // Comments, scripts and raw text are no places to cut, and "<" in them is text.
        {"<body><!-- <div>x</div> --><script>if (a<b) x = '</div><div>';</script><div>a</div>", {}},
        {"<body><div>a</div><textarea><div>b</div><p>c</p></textarea><div>d</div><p>e</p>", {"<p>"}},
        {"<body><div>a</div><textarea><div>b</div><p>c</p>", {}},
        {"<body><div title=\"x>y\">a</div><p>b", {"<p>"}},
        // What every piece would need: a style sheet, a base address, inherited attributes.
        {"<html><head><style>p{color:red}</style></head><body><p>a</p><p>b</p>", {}},
        {"<body><p>a</p><link rel=stylesheet href=x.css><p>b</p>", {}},
        {"<body style=\"font-family:Arial\"><p>a</p><p>b</p>", {}},
        {"<html dir=rtl><body><p>a</p><p>b</p>", {}},
        {"<body bgcolor=\"#ffffff\" text=black><p>a</p><p>b</p>", {}},
        {"<body bgcolor=\"#ffffff\" lang=en><p>a</p><p>b</p>", {"<p>"}},
        // Directly between lists of items of lines (as a long list is continued), closed
        // items or not; not with anything between them, nor after an item's end tag and white
        // space, nor around lists that hold blocks, lists or empty items.
        {"<body><ul><li>a</li><li>b</li></ul><ul><li>c</li></ul><ol type=a><li>d\r\n<li><b>e</b>\r\n</ol>"
         "<ol type=a><li>f</ol>",
         {"<ul>", "<ol type=a>", "<ol type=a>"}},
        {"<body><ul><li>a</ul>\r\n<ul><li>b</ul><!-- c --><ul><li>c</li>\r\n</ul><ul><li>d</ul><ul><li><p>e</ul>"
         "<ul><li>f<ul><li>g</ul></ul><ul><li>h</ul><ul><li></ul><ul><li>i</ul><div>j</div><ul><li>k</ul><p>l</p>",
         {}},
        // A second body after a cut; text that ends inside a tag.
        {"<body><p>a</p><p>b</p><body><p>c</p>", {}},
        {"<body><p>a</p><p>b</p><div class=\"x", {"<p>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(CutTags(c.html, 1), c.cuts);
    }
}

TEST(TopLevelCuts, KeepsPiecesAtLeastThePieceLength) {
    std::string html = "<body>";
    for (int i = 0; i < 100; ++i) html += "<div>line " + std::to_string(i) + "</div>";
    const std::vector<std::size_t> cuts = TopLevelCuts(html, 200).at;
    ASSERT_GT(cuts.size(), 5u);
    std::size_t last = 0;
    for (const std::size_t cut : cuts) {
        EXPECT_GE(cut - last, 200u);
        EXPECT_EQ(html.compare(cut, 5, "<div>"), 0);
        last = cut;
    }
    EXPECT_TRUE(TopLevelCuts("", 1).at.empty());
    EXPECT_TRUE(TopLevelCuts("<", 1).at.empty());
    EXPECT_EQ(TopLevelCuts("<HTML lang=en><head></head><BODY bgcolor=white>\r\n<p>a</p><p>b</p>", 1).opening,
              "<HTML lang=en><BODY bgcolor=white>");
}

}  // namespace
