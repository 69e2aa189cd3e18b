#include "viewer/bodydisplay/documentfill.h"

#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>

#include <string_view>

#include "viewer/bodydisplay/displayblocks.h"
#include "viewer/bodydisplay/safedocument.h"

namespace {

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
    HtmlFill(QTextDocument& doc, std::shared_ptr<const std::string> html, PictureAsker ask,
             HtmlCuts cuts, bool join)
        : doc_(doc), html_(std::move(html)), ask_(std::move(ask)), cuts_(std::move(cuts)), join_(join) {}

    bool Step() override {
        const std::size_t index = next_++;
        const bool more = index < cuts_.at.size();
        if (index == 0) {
            const std::string_view whole = *html_;
            doc_.setHtml(FromUtf8(whole.substr(0, more ? cuts_.at[0] : whole.size())));
            displayblocks::CutLongBlocks(doc_, 0, kLongestHtmlBlock);
            if (ask_) ask_(PictureNames(doc_, 0));
            return more;
        }
        const std::unique_ptr<QTextDocument> piece = ReadHtmlPiece(*html_, cuts_, index, join_);
        const QPointer<QTextDocument> alive(&doc_);
        if (ask_) ask_(PictureNames(*piece, 0));
        if (!alive) return false;  // the asker's message box let someone drop the document
        AppendPiece(doc_, *piece);
        return more;
    }

private:
    QTextDocument& doc_;
    std::shared_ptr<const std::string> html_;
    PictureAsker ask_;
    HtmlCuts cuts_;
    bool join_;
    std::size_t next_ = 0;  // the piece the next step reads
};

}  // namespace

std::unique_ptr<DocumentFill> MakePlainTextFill(QTextDocument& doc, std::shared_ptr<const std::string> text,
                                                bool finalLineEndMakesLine) {
    return std::make_unique<PlainTextFill>(doc, std::move(text), finalLineEndMakesLine);
}

std::unique_ptr<DocumentFill> MakeHtmlFill(QTextDocument& doc, std::shared_ptr<const std::string> html,
                                           PictureAsker askForPictures, HtmlCuts cuts,
                                           bool joinBlocks) {
    return std::make_unique<HtmlFill>(doc, std::move(html), std::move(askForPictures), std::move(cuts), joinBlocks);
}

std::unique_ptr<QTextDocument> ReadHtmlPiece(std::string_view html, const HtmlCuts& cuts, std::size_t index,
                                             bool joinBlocks) {
    const std::size_t begin = index == 0 || cuts.at.empty() ? 0 : cuts.at[index - 1];
    const std::size_t end = index < cuts.at.size() ? cuts.at[index] : html.size();
    auto piece = std::make_unique<SafeTextDocument>();
    const std::string_view text = html.substr(begin, end - begin);
    // The UTF-16 copy goes before the blocks are cut.
    piece->setHtml(index == 0 ? FromUtf8(text) : FromUtf8(cuts.opening) + FromUtf8(text));
    displayblocks::CutLongBlocks(*piece, 0, kLongestHtmlBlock);
    if (joinBlocks && index > 0) displayblocks::JoinShortBlocks(*piece, 0);
    return piece;
}

void AppendPiece(QTextDocument& doc, const QTextDocument& piece) {
    // The piece starts with a paragraph of its own (TopLevelCuts sees to it). Inserted
    // text joins the block at the insertion point and keeps that block's format, so that
    // block is made with the piece's first block format.
    const QTextBlock first = piece.firstBlock();
    QTextBlockFormat format = first.blockFormat();
    format.setObjectIndex(-1);
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock(format, first.charFormat());
    const int made = cursor.position();
    cursor.insertFragment(QTextDocumentFragment(&piece));
    if (first.textList() && doc.findBlock(made).length() == 1 && doc.findBlock(made).next().textList()) {
        // A piece that starts with a list (after a list: TopLevelCuts sees to it): Qt puts
        // its first item in a block of its own after the one made for it, with an indent
        // of 0 that the whole reading does not give. The made block goes, and the indent.
        cursor.setPosition(made - 1);
        cursor.deleteChar();
        const QTextBlock item = doc.findBlock(made - 1).next();
        QTextBlockFormat itemFormat = item.blockFormat();
        if (itemFormat.hasProperty(QTextFormat::BlockIndent) && itemFormat.indent() == 0) {
            itemFormat.clearProperty(QTextFormat::BlockIndent);
            QTextCursor(item).setBlockFormat(itemFormat);
        }
    }
    cursor.endEditBlock();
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
