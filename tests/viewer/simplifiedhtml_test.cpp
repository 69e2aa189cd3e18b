/*
 * Tests the two HTML simplifications. WithoutStyles strips style elements, link elements and style
 * attributes and keeps every other byte, and HasStyles reports whether that stripping would change
 * anything. HtmlAsText reduces markup to plain text, with line breaks where blocks begin and tabs
 * between cells. A last test feeds both functions malformed junk to check that their running time
 * grows only with input length.
 */
#include "viewer/bodydisplay/simplifiedhtml.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

TEST(SimplifiedHtml, WithoutStylesLeavesOutStyleElementsLinksAndStyleAttributesOnly) {
    struct Case {
        const char* html;
        const char* expected;
    };
    // Tag names match without regard to case, a style element with no closing tag removes
    // everything after it, and a stray closing tag is dropped; comments, a stylesheet tag, a
    // data-style attribute and a "<style" that never reaches ">" stay untouched.
    const Case cases[] = {
        {"<p>plain</p>", "<p>plain</p>"},
        {"<html><head><STYLE type=text/css>p { margin: 9px }</style></head><body>x", "<html><head></head><body>x"},
        {"<style>a</style>b<style>c</style>d", "bd"},
        {"<p style=\"color:red\" class=x>a</p>", "<p class=x>a</p>"},
        {"<p class=x STYLE='a > b' id=y>a</p>", "<p class=x id=y>a</p>"},
        {"<td style=margin:0 width=5>", "<td width=5>"},
        {"<link rel=stylesheet href=a.css><p>x", "<p>x"},
        {"<style>unclosed { color: red }<p>swallowed", ""},
        {"a</style>b", "ab"},
        {"<!-- <style>kept</style> --><p>x</p>", "<!-- <style>kept</style> --><p>x</p>"},
        {"<stylesheet>x</stylesheet>", "<stylesheet>x</stylesheet>"},
        {"a < b <style", "a < b <style"},  // a "<" whose tag never ends is text
        {"<p title=\"x\" data-style=\"y\">", "<p title=\"x\" data-style=\"y\">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(WithoutStyles(c.html), c.expected);
        // HasStyles must be true exactly for the cases whose output differs from their input, so
        // both functions agree on what counts as style.
        EXPECT_EQ(HasStyles(c.html), std::string(c.html) != c.expected);
    }
}

TEST(SimplifiedHtml, HtmlAsTextKeepsEveryWordAndBreaksLinesWhereBlocksBegin) {
    struct Case {
        const char* html;
        const char* expected;
    };
    // Runs of spaces and line breaks collapse to one space outside pre, cells are joined by tabs
    // and rows by newlines, and the newline right after an opening pre tag is not kept.
    const Case cases[] = {
        {"plain words", "plain words"},
        {"<p>One   two\r\nthree</p><p>four</p>", "One two three\nfour"},
        {"<h1>Title</h1>text<br>next<br><br>after", "Title\ntext\nnext\n\nafter"},
        {"<ul><li>one<li>two</ul>end", "one\ntwo\nend"},
        {"<table><tr><td>a<td>b</tr><tr><th>c</th><td> d </td></tr></table>", "a\tb\nc\td"},
        {"<pre>\n  kept   spaces\nline</pre>after", "  kept   spaces\nline\nafter"},
        {"<b>bold</b> and <i>italic</i>", "bold and italic"},
        {"&eacute;t&eacute; &#233; &#xE9; &amp; &lt;b&gt; &nbsp;x", "\xC3\xA9t\xC3\xA9 \xC3\xA9 \xC3\xA9 & <b> \xC2\xA0x"},
        {"&#150; &#0; &#x110000; &unknown; &amp", "\xE2\x80\x93 \xEF\xBF\xBD \xEF\xBF\xBD &unknown; &amp"},
        {"<head><title>A &amp; B</title><style>p{}</style></head><body>body", "body"},
        {"<script>var x = \"<p>\";</script>after", "after"},
        {"a <!-- hidden <p> --> b <!doctype html> c <?pi?> d", "a b c d"},
        {"a < b and c<3 <5", "a < b and c<3 <5"},
        {"<a href=\"x>y\">link</a>", "link"},
        {"<img alt=picture src=a.png>x", "x"},
        {"x <a b=\"unclosed> y <p>z", "x y\nz"},  // an open quote: the tag ends at its first ">"
    };
    // Head, title, style and script contents, comments, doctype and processing instructions give
    // no text; &#0; and &#x110000; give the same bytes, while an unknown name or an entity lacking
    // its semicolon stays as written.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(HtmlAsText(c.html), c.expected);
    }
}

// A title of junk punctuation with tens of thousands of "<", quotes that never close and
// "<" without any ">" after them: both forms take time in proportion to the text.
TEST(SimplifiedHtml, TakeTimeInProportionToTheText) {
    // Each loop adds 100,000 copies of an 8-byte piece, about 1.6 MB in all: first inside a title,
    // then after an attribute whose quote never closes.
    std::string junk = "<style>p{}</style><title>";
    for (int i = 0; i < 100000; ++i) junk += "<#$%\"&'(";
    junk += "</title><p a=\"b>";
    for (int i = 0; i < 100000; ++i) junk += "<x y=\" <";
    const auto start = std::chrono::steady_clock::now();
    const std::string text = HtmlAsText(junk);
    const std::string unstyled = WithoutStyles(junk);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));  // only a hang fails
    // Text never comes out longer than its HTML, and the leading style element is still removed
    // despite all the junk after it.
    EXPECT_LE(text.size(), junk.size());
    EXPECT_EQ(unstyled.find("<style>"), std::string::npos);
}

}  // namespace
