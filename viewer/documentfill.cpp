#include "viewer/documentfill.h"

#include <QImage>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>

#include <string_view>

#include "viewer/displayblocks.h"
#include "viewer/htmlpieces.h"

namespace {

// The first block of every later piece, which stands in for the paragraph the document
// ended with: Qt joins the first block of an inserted text to the block at the insertion
// point, and joining this one leaves every real block of the piece as it was read.
constexpr std::string_view kStandIn = "\xEE\x80\x80";  // U+E000, a private-use character
constexpr const char* kStandInParagraph = "<p>\xEE\x80\x80</p>";

// The document a piece is read into: it answers every resource with nothing, so that Qt
// reads no file named in the piece (a linked style sheet, say).
class PieceDocument final : public QTextDocument {
protected:
    QVariant loadResource(int type, const QUrl&) override {
        if (type == QTextDocument::ImageResource) {
            QImage blank(1, 1, QImage::Format_ARGB32);
            blank.fill(Qt::transparent);
            return blank;
        }
        return QByteArray("");
    }
};

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

class PlainTextFill final : public DocumentFill {
public:
    PlainTextFill(QTextDocument& doc, std::shared_ptr<const std::string> text, bool finalLineEndMakesLine)
        : doc_(doc), text_(std::move(text)), stretches_(*text_, finalLineEndMakesLine) {}

    bool Step() override {
        if (first_) {
            doc_.clear();
            first_ = false;
        }
        QTextCursor cursor(&doc_);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(stretches_.Next(kFillStepBytes));
        return !stretches_.AtEnd();
    }

private:
    QTextDocument& doc_;
    std::shared_ptr<const std::string> text_;
    displayblocks::PlainTextStretches stretches_;
    bool first_ = true;
};

class HtmlFill final : public DocumentFill {
public:
    HtmlFill(QTextDocument& doc, std::shared_ptr<const std::string> html, PictureAsker ask, bool joinBlocks,
             std::size_t pieceBytes)
        : doc_(doc), html_(std::move(html)), cutter_(*html_, pieceBytes), ask_(std::move(ask)), join_(joinBlocks) {}

    bool Step() override {
        const HtmlPiece piece = cutter_.Next();
        const std::string_view text = std::string_view(*html_).substr(piece.begin, piece.end - piece.begin);
        if (first_) {
            first_ = false;
            doc_.setHtml(FromUtf8(text));
            Tidy(doc_, 0);
            if (ask_) ask_(PictureNames(doc_, 0));
            return !cutter_.AtEnd();
        }

        PieceDocument scratch;
        scratch.setUndoRedoEnabled(false);
        scratch.setHtml(FromUtf8(Assemble(piece, text)));
        const QTextBlock standIn = scratch.firstBlock();
        const QString standInText = standIn.text();
        // Qt may keep white space after the stand-in; and a picture (or a link around one)
        // that follows it goes into its block, as one that follows a paragraph goes into that
        // paragraph when Qt reads the whole document. Such a picture goes on the document's
        // last paragraph.
        const bool joined = standInText.startsWith(FromUtf8(kStandIn));
        const bool alone = joined && standInText.trimmed() == FromUtf8(kStandIn);
        if (alone && !standIn.next().isValid()) return !cutter_.AtEnd();  // nothing but white space
        const int start = alone ? standIn.next().position() : 0;
        Tidy(scratch, start);
        const QPointer<QTextDocument> alive(&doc_);
        if (ask_) ask_(PictureNames(scratch, start));
        if (!alive) return false;  // the asker's message box let someone drop the document

        QTextCursor cursor(&doc_);
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        const int end = cursor.position();
        const QTextBlock last = cursor.block();
        if (!joined) cursor.insertBlock();
        cursor.insertFragment(QTextDocumentFragment(&scratch));
        if (alone)
            for (int i = standIn.length() - 1; i > 0; --i) displayblocks::RemoveCharacter(cursor, end);
        else if (joined)
            displayblocks::RemoveCharacter(cursor, end);
        const QTextBlock next = last.next();
        if (piece.insideBlock) {
            // The piece's first block goes on with the paragraph the cut fell in, unless what
            // it started with joined that paragraph (and what follows is a block of its own).
            if (!joined || alone) {
                // Cut after a <br>: the break between the pieces' blocks stands for it.
                if (last.length() > 1 &&
                    doc_.characterAt(last.position() + last.length() - 2) == QChar::LineSeparator)
                    displayblocks::RemoveCharacter(cursor, last.position() + last.length() - 2);
                displayblocks::ContinueParagraph(doc_, last, next);
            }
        } else {
            displayblocks::ContinueList(doc_, last, next);
        }
        // The last paragraph grew by what joined it.
        if (joined && !alone) displayblocks::CutLongBlocks(doc_, last.position());
        cursor.endEditBlock();
        return !cutter_.AtEnd();
    }

private:
    void Tidy(QTextDocument& doc, int from) const {
        displayblocks::CutLongBlocks(doc, from);
        if (join_) displayblocks::JoinShortBlocks(doc, from);
    }

    // A later piece as a document of its own: the style sheets, the elements open where it
    // starts, re-opened, with the stand-in paragraph at the start of the body.
    static std::string Assemble(const HtmlPiece& piece, std::string_view text) {
        std::string html = "<html><head>" + piece.styles + "</head>";
        if (piece.bodyIndex < 0) html += std::string("<body>") + kStandInParagraph;
        for (std::size_t i = 0; i < piece.reopen.size(); ++i) {
            html += piece.reopen[i];
            if (static_cast<int>(i) == piece.bodyIndex) html += kStandInParagraph;
        }
        html.append(text);
        return html;
    }

    QTextDocument& doc_;
    std::shared_ptr<const std::string> html_;
    HtmlPieceCutter cutter_;
    PictureAsker ask_;
    bool join_;
    bool first_ = true;
};

}  // namespace

std::unique_ptr<DocumentFill> MakePlainTextFill(QTextDocument& doc, std::shared_ptr<const std::string> text,
                                                bool finalLineEndMakesLine) {
    return std::make_unique<PlainTextFill>(doc, std::move(text), finalLineEndMakesLine);
}

std::unique_ptr<DocumentFill> MakeHtmlFill(QTextDocument& doc, std::shared_ptr<const std::string> html,
                                           PictureAsker askForPictures, bool joinBlocks, std::size_t pieceBytes) {
    return std::make_unique<HtmlFill>(doc, std::move(html), std::move(askForPictures), joinBlocks, pieceBytes);
}

std::vector<QString> PictureNames(const QTextDocument& doc, int from) {
    std::vector<QString> names;
    for (QTextBlock block = doc.findBlock(from); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat())
                for (int i = 0; i < fragment.length(); ++i)  // one object per character
                    names.push_back(fragment.charFormat().toImageFormat().name());
        }
    return names;
}
