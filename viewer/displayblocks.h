// The blocks that a document is laid out by, kept to a size every layout can hold.
//
// Qt lays a text block out whole: a block of millions of characters, or of hundreds of
// thousands of line breaks (what a paragraph of <br> lines becomes), takes it minutes or
// for ever, while a block for every line of a long log costs a hundred bytes and more per
// line and as many layout objects. So long texts go into documents as blocks of about
// kTarget characters: short lines are joined by line separators (U+2028) into one block,
// and a longer stretch is cut into several blocks, at a line separator, else after white
// space, else anywhere. The text and its look stay the same, except that a paragraph longer
// than kLongest characters is wrapped at its cuts as well; copied text holds a line break
// there.
#pragma once

#include <QString>

#include <cstddef>
#include <string_view>

class QTextBlock;
class QTextCursor;
class QTextDocument;

namespace displayblocks {

inline constexpr int kTarget = 4096;
inline constexpr int kLongest = 8192;

// A plain text handed out in stretches ready for QTextCursor::insertText at the end of a
// document: the lines joined into blocks of about kTarget characters ("\n" ends a block,
// U+2028 separates lines within one), lines longer than kLongest cut. Inserting all
// stretches one after the other gives the whole text.
class PlainTextStretches {
public:
    // text: UTF-8, lines ended by CR LF, CR or LF; it must outlive this object.
    // finalLineEndMakesLine: whether a line end at the very end is followed by one more,
    // empty, line (how Qt reads a plain text) or not (how the memo shows it).
    PlainTextStretches(std::string_view text, bool finalLineEndMakesLine);

    bool AtEnd() const { return pos_ >= text_.size() && !lineEndDue_; }
    // The next stretch, made of about bytes bytes of the text.
    QString Next(std::size_t bytes);

private:
    std::string_view text_;
    bool finalLineEndMakesLine_;
    std::size_t pos_ = 0;
    std::size_t lineEnd_ = 0;      // where the line being handed out ends
    std::size_t blockLength_ = 0;  // bytes in the block being filled
    bool inLine_ = false;          // pos_ lies inside a line (a long one, handed out in cuts)
    bool lineEndDue_ = false;      // a line ended; its separator goes out with the next line
};

// Cuts every block from the one at position from on that is longer than kLongest into
// blocks of about kTarget characters. The parts show as the paragraph did: the margin above
// stays with the first part and the one below with the last, the first-line indent and a
// list item's marker with the first.
void CutLongBlocks(QTextDocument& doc, int from);

// Joins neighbouring blocks from the one at position from on into blocks of lines (up to
// kTarget characters) where that changes nothing on screen: same block and character
// format, no margins, no list, no frame between them.
void JoinShortBlocks(QTextDocument& doc, int from);

// Makes next go on with the paragraph of block, as the parts of a cut block do (no margin
// between them, no first-line indent or new list item for next).
void ContinueParagraph(QTextDocument& doc, const QTextBlock& block, const QTextBlock& next);

// Removes the character at position (cheaply, also in a block of megabytes).
void RemoveCharacter(QTextCursor& cursor, int position);

// A numbered list is joined to a list before it only while that holds at most this many
// items: Qt touches every item of a list for each item it adds to it.
inline constexpr int kMaxJoinedListItems = 1024;

// When block and next are items of two lists of the same kind, next's list goes on with
// block's: no space between the two items, and a numbered list's numbering goes on (next's
// list becomes part of block's, up to kMaxJoinedListItems items; after that the numbers
// start again).
void ContinueList(QTextDocument& doc, const QTextBlock& block, const QTextBlock& next);

}  // namespace displayblocks
