// The blocks that a document is laid out by, kept to a size every layout can hold.
//
// Qt lays a text block out whole, in one go: a block of a million characters takes it a
// third of a second, of six million two seconds, while a block for every line of a long
// log costs a hundred bytes and more per line and as many layout objects. So long texts go into documents as blocks of about
// kTarget characters: short lines are joined by line separators (U+2028) into one block,
// and a longer stretch is cut into several blocks, at a line separator, else after white
// space, else anywhere. The text and its look stay the same, except that a paragraph longer
// than kLongest characters is wrapped at its cuts as well; copied text holds a line break
// there.
#pragma once

#include <QString>

#include <cstddef>
#include <string_view>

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

// Cuts every block from the one at position from on that is longer than longest
// characters into blocks of about kTarget characters. The parts show as the paragraph did:
// the margin above stays with the first part and the one below with the last, the
// first-line indent and a list item's marker with the first.
void CutLongBlocks(QTextDocument& doc, int from, int longest = kLongest);

// Joins neighbouring blocks from the one at position from on into blocks of lines (up to
// kTarget characters) where that changes nothing on screen: same block and character
// format, no margins, no list, no frame between them.
void JoinShortBlocks(QTextDocument& doc, int from);

}  // namespace displayblocks
