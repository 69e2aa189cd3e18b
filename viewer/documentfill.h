// Putting a long text into a document a stretch at a time, so that the first screen can be
// shown at once and the rest can follow from the event loop (see ProgressiveFill).
//
// The texts are UTF-8. Their blocks are kept to sizes a layout can hold (displayblocks.h);
// an HTML text is read in pieces (htmlpieces.h), so that Qt's HTML reader never holds more
// than one piece of it.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTextDocument;

class DocumentFill {
public:
    virtual ~DocumentFill() = default;
    // Puts the next stretch of the text into the document, at its end; false once the
    // whole text is in. The first step replaces whatever the document held.
    virtual bool Step() = 0;
};

// About how much of the text one step puts in.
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

// An HTML text. The first piece is read as QTextDocument::setHtml reads a document; every
// later one is read on its own and added at the end, going on with the paragraph, list or
// element the piece before ended in. joinBlocks: join short blocks into blocks of lines
// (for very long documents, whose memory it halves). pieceBytes: the length a piece aims
// at (see HtmlPieceCutter).
std::unique_ptr<DocumentFill> MakeHtmlFill(QTextDocument& doc, std::shared_ptr<const std::string> html,
                                           PictureAsker askForPictures, bool joinBlocks,
                                           std::size_t pieceBytes = kFillStepBytes);

// The names of the pictures in the document from position from on, in document order, one
// per reference.
std::vector<QString> PictureNames(const QTextDocument& doc, int from);
