#include "viewer/bodydisplay/displayblocks.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <string>
#include <vector>

namespace displayblocks {

namespace {

constexpr const char* kLineSeparator = "\xE2\x80\xA8";  // U+2028 in UTF-8

bool IsBlankByte(char c) { return c == ' ' || c == '\t'; }

// Where to cut a stretch of UTF-8 text that must end at most at limit: after the last blank
// in its second half, else at limit moved back to the start of a character.
std::size_t CutPoint(std::string_view s, std::size_t from, std::size_t limit) {
    for (std::size_t k = limit; k > from + (limit - from) / 2; --k)
        if (IsBlankByte(s[k - 1])) return k;
    std::size_t cut = limit;
    while (cut > from + 1 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

// The block's format for the parts after a cut: no margin above, no first-line indent and
// no list item of its own (its text stays where the item's text stood).
QTextBlockFormat ContinuationFormat(const QTextBlock& block) {
    QTextBlockFormat format = block.blockFormat();
    format.setTopMargin(0);
    format.setTextIndent(0);
    if (const QTextList* list = block.textList()) {
        format.setIndent(format.indent() + list->format().indent());
        format.setObjectIndex(-1);
    }
    return format;
}

bool IsRuler(const QTextBlockFormat& format) {
    return format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
}

void RemoveCharacter(QTextCursor& cursor, int position) {
    // Not QTextCursor::deleteChar: it looks for the next cursor position, which lays the
    // whole block out (seconds for many cuts in a long block).
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

}  // namespace

PlainTextStretches::PlainTextStretches(std::string_view text, bool finalLineEndMakesLine)
    : text_(text), finalLineEndMakesLine_(finalLineEndMakesLine) {}

QString PlainTextStretches::Next(std::size_t bytes) {
    std::string out;
    const std::size_t start = pos_;
    const std::size_t n = text_.size();
    while (pos_ < n && pos_ - start < bytes) {
        if (!inLine_) {
            lineEnd_ = pos_;
            while (lineEnd_ < n && text_[lineEnd_] != '\r' && text_[lineEnd_] != '\n') ++lineEnd_;
            if (lineEndDue_) {
                if (blockLength_ > 0 && blockLength_ + (lineEnd_ - pos_) > static_cast<std::size_t>(kTarget)) {
                    out += '\n';
                    blockLength_ = 0;
                } else {
                    out += kLineSeparator;
                    ++blockLength_;
                }
                lineEndDue_ = false;
            }
            inLine_ = true;
        }
        const std::size_t length = lineEnd_ - pos_;
        if (blockLength_ + length > static_cast<std::size_t>(kLongest)) {
            // A line longer than a block may be goes out in cuts of about kTarget bytes.
            if (blockLength_ > 0) {
                out += '\n';
                blockLength_ = 0;
                continue;
            }
            const std::size_t cut = CutPoint(text_, pos_, pos_ + std::min<std::size_t>(kTarget, length));
            out.append(text_.substr(pos_, cut - pos_));
            out += '\n';
            blockLength_ = 0;
            pos_ = cut;
            continue;
        }
        out.append(text_.substr(pos_, length));
        blockLength_ += length;
        pos_ = lineEnd_;
        inLine_ = false;
        if (pos_ < n) {
            pos_ += (text_[pos_] == '\r' && pos_ + 1 < n && text_[pos_ + 1] == '\n') ? 2 : 1;
            lineEndDue_ = true;
        }
    }
    if (pos_ >= n && lineEndDue_) {
        // The text ended with a line end.
        if (finalLineEndMakesLine_) out += '\n';
        lineEndDue_ = false;
    }
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

void CutLongBlocks(QTextDocument& doc, int from, int longest) {
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    for (QTextBlock block = doc.findBlock(from); block.isValid(); block = block.next()) {
        if (block.length() - 1 <= longest) continue;
        // All cut points from one copy of the text; the cuts are made from the last to the
        // first, so that the positions before each cut stay as they were.
        const QString text = block.text();
        std::vector<std::pair<int, bool>> cuts;  // position in the block, whether a separator goes
        for (int start = 0; text.size() - start > std::min(longest, kLongest);) {
            const int limit = start + kTarget;
            int cut = -1;
            bool separator = false;
            // Looked for only as far back as it may stand (a search over the whole text
            // for every cut of a paragraph of megabytes takes seconds).
            for (int k = limit; cut < 0 && k > start + kTarget / 4; --k)
                if (text[k] == QChar::LineSeparator) {
                    cut = k;
                    separator = true;
                }
            for (int k = limit; cut < 0 && k > start + kTarget / 2; --k)
                if (text[k - 1].isSpace()) cut = k;
            if (cut < 0) cut = text[limit - 1].isHighSurrogate() ? limit - 1 : limit;
            cuts.emplace_back(cut, separator);
            start = cut + (separator ? 1 : 0);
        }
        const QTextBlockFormat original = block.blockFormat();
        QTextBlockFormat rest = ContinuationFormat(block);
        const QTextCharFormat charFormat = block.charFormat();
        const int position = block.position();
        for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
            QTextBlockFormat format = rest;
            if (it != cuts.rbegin()) format.setBottomMargin(0);
            if (it->second) RemoveCharacter(cursor, position + it->first);
            cursor.setPosition(position + it->first);
            cursor.insertBlock(format, charFormat);
        }
        QTextBlockFormat first = original;
        first.setBottomMargin(0);
        cursor.setPosition(position);
        cursor.setBlockFormat(first);
        // Skip the parts just made: they are short.
        for (std::size_t i = 0; i < cuts.size(); ++i) block = block.next();
    }
    cursor.endEditBlock();
}

void JoinShortBlocks(QTextDocument& doc, int from) {
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    QTextBlock block = doc.findBlock(from);
    while (block.isValid()) {
        const QTextBlock next = block.next();
        if (!next.isValid()) break;
        const QTextBlockFormat format = block.blockFormat();
        const int separator = block.position() + block.length() - 1;
        // An empty block may be the one before a table: it stays.
        const bool joinable = block.length() > 1 && next.length() > 1 &&
                              block.length() + next.length() <= kTarget && !block.textList() && !next.textList() &&
                              format.topMargin() == 0 && format.bottomMargin() == 0 && !IsRuler(format) &&
                              format == next.blockFormat() && block.charFormat() == next.charFormat() &&
                              doc.characterAt(separator) == QChar::ParagraphSeparator;
        if (!joinable) {
            block = next;
            continue;
        }
        RemoveCharacter(cursor, separator);
        cursor.setPosition(separator);
        cursor.insertText(QString(QChar::LineSeparator));
    }
    cursor.endEditBlock();
}

}  // namespace displayblocks
