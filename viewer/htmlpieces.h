// A long HTML text cut into pieces that an HTML reader can take one at a time, so that no
// reader ever holds the whole document (Qt's keeps a node for every element, about 25
// times the text).
//
// Pieces are cut where the document allows it best: between two blocks; failing that,
// after a <br> or at white space in a paragraph; and a run of text with no white space at
// all where it must be (never inside a character or an entity). Tags, comments, scripts
// and style sheets are never cut. A table or preformatted text is cut only when it is eight
// pieces long: its parts become two tables. A list is cut between two items, like
// paragraphs, and a piece holds at most a few hundred list items (Qt builds a list in time
// that grows with the square of its length).
//
// A piece after the first is read on its own, so it starts again with what the reader
// needs to go on where the text before it stopped: the style sheets met so far and the
// elements open at the cut, re-opened. Elements the text leaves unclosed are tracked the
// way HTML closes them (a new paragraph ends the open one, a new list item the open item,
// and so on), so that they are not re-opened for ever.
//
// Standard C++ only: it reads bytes of an ASCII-compatible text (UTF-8) and gives offsets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct HtmlPiece {
    // The piece's stretch of the text; the pieces follow each other without gap.
    std::size_t begin = 0;
    std::size_t end = 0;
    // For a piece after the first: every <style> element met before it, and the start tags
    // of the elements open at its beginning, outermost first (the html and head elements
    // left out). bodyIndex is the position of the body's start tag among them, -1 if the
    // body was never opened.
    std::string styles;
    std::vector<std::string> reopen;
    int bodyIndex = -1;
    // The cut before this piece fell inside a paragraph (after a <br>, at white space or
    // in an endless word): the piece goes on with the paragraph the piece before it ended
    // with.
    bool insideBlock = false;
};

class HtmlPieceCutter {
public:
    // pieceBytes: the length a piece aims at. A piece grows past it only as far as it
    // takes to reach a point where it may be cut (at most about four times that, nine
    // times inside a table or list, unless a single tag, comment or script is longer).
    explicit HtmlPieceCutter(std::string_view html, std::size_t pieceBytes = 64 * 1024);

    bool AtEnd() const { return pos_ >= html_.size() && started_; }
    // The next piece; the first is returned even for an empty text.
    HtmlPiece Next();

private:
    struct Open {
        std::string name;
        std::size_t tagBegin;
        std::size_t tagEnd;
    };
    void StartTag(const std::string& name, std::size_t begin, std::size_t end);
    void EndTag(const std::string& name);
    void PopTo(std::size_t index);
    void TakeEndTags();
    int Find(std::string_view name, std::initializer_list<std::string_view> stopAt) const;
    bool StructureOpen() const;
    // The innermost table or list element open is a list or list item.
    bool InList() const;
    bool TableOpen() const;

    std::string_view html_;
    std::size_t pieceBytes_;
    std::size_t pos_ = 0;
    bool started_ = false;
    bool continues_ = false;  // the last cut fell inside a paragraph
    std::vector<Open> open_;
    std::string styles_;
};

// The bytes of the text outside tags, comments, scripts and style sheets: about how many
// characters the document made of it holds.
std::size_t HtmlTextBytes(std::string_view html);
