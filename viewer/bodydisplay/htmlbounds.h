// Keeps the HTML handed to Qt's rich-text engine within what it reads and lays out fast.
//
// Qt 6.4's QTextDocument takes time far out of proportion to a body for a few shapes that
// fit in a few hundred bytes: tables nested 20 deep never finish laying out (the cost
// doubles with every level), a single length past its 26.6 fixed-point range (about
// 3.3e7 px) makes the table layout loop for ever, style selection costs the square of the
// element nesting depth per element, pictures in one paragraph cost the square of their
// number, a table is filled out to its widest row, and a list costs the square of its
// items. Sums and products of small values do the same: a document taller than about
// 2^23 px never finishes its layout, and style selection costs rules x elements x classes.
// BoundHtml rewrites just those shapes and copies everything else byte for byte, so a body
// within the limits below reaches Qt unchanged.
//
// The scan is a small tag reader that follows Qt's reading: every "<" begins markup (a
// comment, a declaration, an end tag or a start tag, whatever follows it), which ends at
// the next ">" after the tag's name and attributes; an end tag closes the nearest open
// element of its name (and all inside it) and is ignored when none is open; <p> and <li>
// directly inside one of their own close it; <tr> closes up to its table section,
// <td>/<th> up to their row, <dt>/<dd> up to their list; only br, hr, img and meta hold
// nothing, and a tag written "<x/>" holds nothing. The text of a <style> up to its first
// markup that is no comment is its style sheet, when that markup is an end tag; the
// content of <script> is markup like any other. It needs no Qt, so it can be fuzzed on its
// own.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "viewer/bodydisplay/cssbounds.h"  // BoundCssLengths

namespace htmlbounds {

// Tables inside tables: Qt lays out what a table holds about twice per layout of the
// table around it, so a byte inside n tables costs about 2^n (one chain of tables nested
// 10 deep lays out in about 15 ms, 15 deep in 300 ms, 20 deep in minutes). Tables nest at
// most kMaxTableDepth deep. Past kFreeTableDepth a table is kept only while the weight
// that such tables add stays within kTableWorkBudget: keeping a table at depth n adds its
// length (start tag to end tag) times 2^(n-1); one unit is about 0.2 us of Qt's layout.
// So a body costs Qt at most the budget plus 2^kFreeTableDepth units a byte. Table tags
// (table, tr, td, th, thead, tbody, tfoot, caption, colgroup, col) of a table not kept are
// dropped; its text stays. Mail templates rarely nest past 8; a newsletter with 50 KB
// inside 4 tables, 20 KB of it inside 5 and 5 KB inside 6 weighs 0.9e6.
constexpr int kMaxTableDepth = 10;
constexpr int kFreeTableDepth = 3;
constexpr double kTableWorkBudget = 2e6;

// Sparse tables: Qt fills every row of a table up to its widest row (colspan counted), so
// one row of 300 cells over 300 rows of one cell (7 KB) makes 90,000 cells and 2.5 s, and
// colspan=10000 over 100 rows never finishes. A table whose grid (rows x widest row) is
// more than twice its cells plus kFreeTableGridCells loses its table tags (text kept).
constexpr double kFreeTableGridCells = 5000;

// Open elements at once. Qt's style selection walks every ancestor of an element, so a
// chain of n nested elements costs about n^2 (16,000 nested <div>: 10 s). Start tags
// that would open an element deeper are dropped with their end tags; text stays. Deeply
// quoted threads reach a few hundred at most.
constexpr int kMaxElementDepth = 512;
// Qt walks the ancestors of every element even without style sheets (100,000 elements 500
// deep: 1.2 s): when the style work below stays past its budget without style sheets, the
// limit is lowered until it fits, but never below this.
constexpr int kMinElementDepth = 32;

// Pictures in one paragraph: Qt's importer walks the whole block for each picture it
// inserts (10,000 in one paragraph: 15 s; 200: under 10 ms). Block-level tags (p, div, br
// excluded, tr, td, li, headings, ...) begin a new paragraph. Pictures past the limit, and
// past kMaxPictures in the whole document, are dropped.
constexpr int kMaxPicturesPerParagraph = 200;
constexpr int kMaxPictures = 5000;

// Items per list: Qt marks every item of a list changed for each item it adds, so one
// list costs the square of its items (1,000 items: 25 ms, 4,000: 0.5 s, 20,000: 14 s;
// 200,000 items in lists of 1,000: 8.6 s, of 500: 6.2 s, of 250: 4.4 s, of 100: 2.2 s).
// A <ul> or <ol> with more items is continued, at the item past the limit, as a new list
// of the same start tag (an <ol> numbers each from 1 again; the next list begins with
// its own top margin), directly after the last item's end tag where only white space
// follows it. Where Qt would add items without a place to continue the list (inside a
// table cell in it, say), those past twice the limit lose their <li> tag (text kept).
constexpr std::size_t kMaxListItems = 250;

// Lengths, in CSS pixels (units converted: 1in = 96px, 1em = 16px, ...). A number in a
// length attribute (width, height, cellpadding, cellspacing, border, hspace, vspace) or in
// CSS (style attributes and style sheets) worth more is lowered to this many pixels in its
// own unit. Ten thousand pixels is about ten screens; Qt's fixed-point lengths overflow
// near 3.3e7 px, and its table layout never ends when a cell's padding goes past that.
constexpr double kMaxLength = 10000;

// The height of the whole document, in CSS pixels. Qt lays a document out without pages
// as one page of 2^23 - 1 px (its fixed-point "QFIXED_MAX"), and a line whose bottom passes
// that page's bottom while one layout step runs is moved to a next page that never comes:
// the layout loops for ever (850 paragraphs under p{margin-top:10000px}, 7 KB). The bounds
// estimate the height of a body: a line of 20 px per block, line break, picture and 100
// characters of text (at the block's font size and line height), plus every vertical
// margin, padding, height and border of an element from its attributes, its style attribute
// and every style sheet rule that can apply to it (by the last part of the rule's selector:
// its element name, id or class, or none). When that passes the budget, every such length,
// and the part of every font size and line height above the ordinary, is scaled by one
// factor so that the estimate fits; text is never dropped. Half of 2^23 leaves room for
// fonts larger than estimated; ordinary mail stays below a hundredth of it. Text alone is
// not bounded here: some 600,000 lines in one paragraph or one table cell (a 3 MB paragraph
// of line breaks, 700,000 words in a cell one pixel wide) still never finish.
constexpr double kHeightBudget = 4e6;

// Qt's style selection, for every element and again for each of its ancestors, walks every
// style sheet (one per <style>), matches every rule whose selector ends in no element name
// and no id (class rules, and every rule inside @media), and splits the element's class
// attribute for each class rule; rules for an element name or id are matched against those
// elements only. The bounds count that work in units of 10 to 15 ns of Qt 6.4's time: 3
// per sheet (Qt's own included), 1 per rule and 1 per rule and class name, for every
// element and each of its ancestors (5,000 class rules over 2,000 paragraphs of 200
// classes: 2e9 units, minutes; 10,000 <style> blocks: 2.5e8, 11 s in the window). Past the
// budget, half a second to 0.8 s, the style sheets are merged into the first <style> (their
// rules kept, the blocks' cost gone), else class attributes are dropped as well (the rules
// that need them cannot match), else the style sheets are dropped and, if need be, elements
// nest less deep (kMinElementDepth). A large newsletter (250 class rules, 3,000 elements 15
// deep, 0.3 s) weighs about 0.25e8; 1,000 class rules over 2,700 elements 15 deep with a
// class each (0.8 s), or 120 chains of 510 nested elements, just fit.
constexpr double kStyleWorkBudget = 5e7;

// The HTML (UTF-8 or any ASCII-compatible bytes) with every limit above applied. A text
// within the limits comes back byte for byte the same.
std::string BoundHtml(std::string_view html);

// The same for a shared text: the very same text when nothing needs changing (no copy).
std::shared_ptr<const std::string> BoundHtml(std::shared_ptr<const std::string> html);

}  // namespace htmlbounds
