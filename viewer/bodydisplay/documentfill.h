// Putting a long text into a document a stretch at a time, so that the first screen can be
// shown at once and the rest can follow from the event loop (see ProgressiveFill).
//
// The texts are UTF-8. A plain text goes in as blocks of lines (displayblocks.h). An HTML
// text is read by Qt: whole, or, when TopLevelCuts allows, a piece at a time where each
// piece reads as it does within the whole.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/bodydisplay/htmlcuts.h"

class QTextDocument;

class DocumentFill {
public:
    virtual ~DocumentFill() = default;
    // Puts the next stretch of the text into the document, at its end; false once the
    // whole text is in. The first step replaces whatever the document held.
    virtual bool Step() = 0;
};

// About how much of a plain text one step puts in.
inline constexpr std::size_t kFillStepBytes = 64 * 1024;

// A plain text: its lines, as QTextDocument::setPlainText would make them, except that
// short lines share blocks (see displayblocks.h). finalLineEndMakesLine: whether a line
// end at the very end of the text is followed by an empty line.
std::unique_ptr<DocumentFill> MakePlainTextFill(QTextDocument& doc, std::shared_ptr<const std::string> text,
                                                bool finalLineEndMakesLine);

// Asked with the names of the pictures that the next stretch refers to, in document order,
// before that stretch goes into the document (so the document never lays a picture out
// before it is there). Whatever the asker adds to the document's resources is shown. The
// asker may delete the document (from inside a message box it opens, say): the fill then
// ends with that step.
using PictureAsker = std::function<void(const std::vector<QString>& names)>;

// An HTML text, read by QTextDocument::setHtml: in one step, or, at the cuts TopLevelCuts
// gives, one piece per step (ReadHtmlPiece, then AppendPiece). Every step happens here, on
// the calling thread; the body display reads on a thread of its own (htmlreader.h) with
// the same two steps.
std::unique_ptr<DocumentFill> MakeHtmlFill(QTextDocument& doc, std::shared_ptr<const std::string> html,
                                           PictureAsker askForPictures, HtmlCuts cuts = {},
                                           bool joinBlocks = false);

// Piece index of the HTML text cut at cuts (the whole text when there are none), read
// into a document of its own: a piece after the first is read after cuts.opening, as it
// stands in the whole text. Paragraphs longer than a layout takes in one go
// (kLongestHtmlBlock characters) are cut into blocks (displayblocks.h); joinBlocks: the
// short blocks of a piece after the first are joined where that changes nothing on screen
// (for texts of tens of megabytes, whose memory and layout time it halves).
std::unique_ptr<QTextDocument> ReadHtmlPiece(std::string_view html, const HtmlCuts& cuts, std::size_t index,
                                             bool joinBlocks);

// Puts a piece (ReadHtmlPiece, index 1 on) at the end of the document that holds the
// pieces before it, so that the two show what the whole text read at once shows. The
// document must hold the pictures the piece refers to.
void AppendPiece(QTextDocument& doc, const QTextDocument& piece);

// Qt lays out a paragraph of this many characters in about 20 ms; longer ones are cut.
inline constexpr int kLongestHtmlBlock = 64 * 1024;

// The names of the pictures in the document from position from on, in document order, one
// per reference.
std::vector<QString> PictureNames(const QTextDocument& doc, int from);
