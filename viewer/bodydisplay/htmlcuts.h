// Where a long HTML text may be read in pieces that read exactly as the whole does.
//
// Qt cannot go on with a parse, so a piece read on its own must need nothing from the text
// before it: a cut falls only where nothing but the body is open, between two top-level
// blocks (div, p, h1 to h6, pre, blockquote, center) that hold nothing but lines
// of text and inline markup, with only white space or comments between them, or directly
// between two top-level lists (ul, ol) that hold nothing but items of such lines. After loose
// text, an empty block, a table or a rule, and between a list and a block, Qt reads the
// next block differently alone than in the whole text. A text with a style sheet, a linked style sheet, a base
// address or an html or body tag with attributes that its content inherits has no cut at
// all: every piece would need them. Past a nesting 4,096 elements deep there is no further
// cut. The scan takes time in proportion to the text, whatever it holds.
//
// Standard C++ only: it reads bytes of an ASCII-compatible text (UTF-8) and gives offsets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct HtmlCuts {
    // The offsets, in increasing order, at which the text may be cut into pieces of at
    // least pieceBytes each (the last may be shorter); empty when it may not be cut.
    std::vector<std::size_t> at;
    // The html and body start tags of the text, as written: a piece after a cut is read
    // after them, as it stands in the whole text (Qt gives blocks inside an html element
    // their direction, for one).
    std::string opening;
};

HtmlCuts TopLevelCuts(std::string_view html, std::size_t pieceBytes);
