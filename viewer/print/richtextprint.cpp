#include "viewer/print/richtextprint.h"

#include "viewer/bodydisplay/placeholderimage.h"
#include "viewer/print/printerror.h"
#include "viewer/print/printprogress.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// A document that prints what we give it and reads nothing else: pictures come
// from the document that is printed (its loaded or cached resources), and
// every other reference, local files included, gets nothing.
class PrintDocument : public QTextDocument {
public:
    explicit PrintDocument(const QTextDocument* source = nullptr) : source_(source) {}

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        if (source_) {
            QVariant value = source_->resource(type, name);
            if (value.isValid() && !value.isNull())
                return value;
        }
        if (type == QTextDocument::ImageResource) return TransparentPixel();
        return QByteArray("");
    }

private:
    const QTextDocument* source_;
};

void Prepare(QTextDocument& doc, const QTextDocument& source, QPrinter& printer, qreal width) {
    doc.documentLayout()->setPaintDevice(&printer);
    doc.setDefaultFont(source.defaultFont());
    doc.setDefaultStyleSheet(source.defaultStyleSheet());
    doc.setBaseUrl(source.baseUrl());
    doc.setTextWidth(width);
}

QString FooterForPage(const QString& footerHtml, int page) {
    QString html = footerHtml;
    return html.replace(QLatin1String(kPageNumberField), QString::number(page));
}

// One stretch of the body: the characters [start, end) of the document.
struct Stretch {
    int start = 0;
    int end = 0;
    bool continuesBlock = false;  // start lies inside a block that the stretch before began
    bool blockGoesOn = false;     // end lies inside a block that the next stretch goes on with
    const QTextTable* rowsOf = nullptr;  // the stretch is rows of this table
};

// Cuts a document into stretches of about step characters. A cut lies before a top-level
// block (never inside a table that is laid out whole; not inside a numbered list, whose
// numbers count the items laid out together, unless the list is so long that one layout of
// it would not end), or, in a block more than twice a step long, at a line break or after a
// blank near a step's end. A table more than twice a step long is cut between rows that no cell spans; its
// stretches print as tables of their own, one below the other (each with its own borders and
// spacing, and its column widths fitted to its own rows). A group of rows that a cell spans
// (or a single row) that is itself more than twice a step long cannot be laid out in one
// step: its cells print one after another as text, each cut the same way as the body.
class Stretches {
public:
    // A numbered list longer than this many steps is cut all the same: its numbers start
    // again after the cut (Qt 6.4 has no way to set where a list's numbers start).
    static constexpr int kLongestListStretch = 64;

    Stretches(const QTextDocument& doc, int step) : doc_(doc), step_(step) {
        levels_.emplace_back(doc.rootFrame()->begin());
    }

    // The next stretch into s; false when the document has no more.
    bool Next(Stretch& s) {
        while (!levels_.empty()) {
            Level& level = levels_.back();
            if (level.cell < level.cells.size()) {
                const QTextTableCell cell = level.cells[level.cell++];
                levels_.emplace_back(cell.begin());  // level is gone from here on
                continue;
            }
            if (!level.cells.empty()) {  // the cells of a long row group are done
                level.cells.clear();
                level.cell = 0;
                if (level.row >= level.table->rows()) EndTable(level);
                continue;
            }
            if (level.table) {
                if (CutRows(level, s)) return true;
                continue;
            }
            if (level.it.atEnd()) {
                levels_.pop_back();
                continue;
            }
            if (Flow(level, s)) return true;
        }
        return false;
    }

private:
    // The frame being cut (the document's root, or a cell printed as text) with the place
    // the next stretch starts at.
    struct Level {
        explicit Level(QTextFrame::iterator first) : it(first) {}
        QTextFrame::iterator it;  // the next block or frame of the frame
        bool inside = false;      // the next stretch starts inside the block at it, at at
        int at = 0;
        const QTextTable* table = nullptr;  // a long table at it, being cut into rows from row
        int row = 0;
        std::vector<QTextTableCell> cells;  // a row group too long for one layout, from cell
        size_t cell = 0;
    };

    static int Start(const QTextFrame::iterator& it) {
        if (const QTextFrame* frame = it.currentFrame()) return frame->firstPosition() - 1;
        return it.currentBlock().position();
    }
    static int End(const QTextFrame::iterator& it) {
        if (const QTextFrame* frame = it.currentFrame()) return frame->lastPosition() + 1;
        const QTextBlock block = it.currentBlock();
        return block.position() + block.length() - 1;  // without the paragraph separator
    }

    static bool Numbered(const QTextList* list) { return list->format().style() <= QTextListFormat::ListDecimal; }

    void NoteList(const QTextBlock& block) {
        const QTextList* list = block.textList();
        if (list && Numbered(list)) listsReach_ = std::max(listsReach_, list->item(list->count() - 1).position());
    }

    bool Long(qint64 characters) const { return characters > 2LL * step_; }

    // Blocks and whole frames of the level's frame; false (and nothing in s) when the level
    // turned to a long table to cut into rows.
    bool Flow(Level& level, Stretch& s) {
        s = Stretch();
        s.start = level.inside ? level.at : Start(level.it);
        s.end = s.start;
        s.continuesBlock = level.inside;
        for (bool taken = false; !level.it.atEnd(); taken = true) {
            const QTextBlock block = level.it.currentBlock();
            if (block.isValid() && Long(block.length() - 1) && block.position() > listsReach_) {
                if (taken) return true;  // the long block gets stretches of its own
                NoteList(block);
                CutInside(level, block, s);
                return true;
            }
            if (auto* table = qobject_cast<const QTextTable*>(level.it.currentFrame());
                table && table->rows() > 0 && table->columns() > 0 &&
                Long(table->lastPosition() - table->firstPosition())) {
                if (taken) return true;
                level.table = table;
                level.row = 0;
                return false;
            }
            s.end = End(level.it);
            if (block.isValid()) NoteList(block);
            ++level.it;
            // Not right after a table: its document would end in a paragraph of its own.
            if (s.end - s.start >= step_ && block.isValid() && !level.it.atEnd() && level.it.currentBlock().isValid() &&
                (level.it.currentBlock().position() > listsReach_ ||
                 s.end - s.start >= qint64(kLongestListStretch) * step_))
                break;
        }
        return true;
    }

    void CutInside(Level& level, const QTextBlock& block, Stretch& s) {
        const int blockEnd = block.position() + block.length() - 1;
        int to = static_cast<int>(std::min<qint64>(blockEnd, qint64(s.start) + step_));
        if (qint64(to) + step_ / 2 >= blockEnd) {  // the rest of the block
            s.end = blockEnd;
            level.inside = false;
            ++level.it;
            return;
        }
        // At a line break (<br>), which the cut then stands for; else after a blank, so the
        // line breaks where it would have broken anyway as often as can be.
        int next = to;
        for (int p = to; p > s.start + step_ / 2; --p)
            if (doc_.characterAt(p - 1) == QChar::LineSeparator) {
                to = p - 1;
                next = p;
                break;
            }
        if (next == to)
            for (int p = to; p > s.start + step_ / 2; --p)
                if (doc_.characterAt(p - 1) == QLatin1Char(' ')) {
                    to = next = p;
                    break;
                }
        s.end = to;
        s.blockGoesOn = true;
        level.at = next;
        level.inside = true;
    }

    // The last row of the group of rows that begins at row: the first row from there that
    // no cell reaches out of.
    static int GroupEnd(const QTextTable* table, int row) {
        for (;; ++row) {
            bool ends = true;
            for (int column = 0; column < table->columns() && ends; ++column) {
                const QTextTableCell cell = table->cellAt(row, column);
                ends = cell.row() + cell.rowSpan() - 1 <= row;
            }
            if (ends || row + 1 >= table->rows()) return row;
        }
    }

    // Where the row group from row to last begins and where the next one begins (a group
    // begins with its first column, since no cell reaches into it from above).
    static int GroupStart(const QTextTable* table, int row) { return table->cellAt(row, 0).firstPosition(); }
    static int GroupLimit(const QTextTable* table, int last) {
        return last + 1 < table->rows() ? GroupStart(table, last + 1) : table->lastPosition();
    }

    void EndTable(Level& level) {
        level.table = nullptr;
        level.row = 0;
        ++level.it;
    }

    // Whole row groups of the level's table, from its row on, up to about a step; false (and
    // nothing in s) when the next group is too long and its cells are to print as text.
    bool CutRows(Level& level, Stretch& s) {
        const QTextTable* table = level.table;
        const int rows = table->rows();
        s = Stretch();
        s.rowsOf = table;
        s.start = GroupStart(table, level.row);
        int row = level.row;
        while (row < rows) {
            const int last = GroupEnd(table, row);
            if (Long(GroupLimit(table, last) - GroupStart(table, row))) {
                if (row > level.row) break;
                for (int r = row; r <= last; ++r)
                    for (int column = 0; column < table->columns(); ++column) {
                        const QTextTableCell cell = table->cellAt(r, column);
                        if (cell.row() == r && cell.column() == column) level.cells.push_back(cell);
                    }
                level.cell = 0;
                level.row = last + 1;
                return false;
            }
            row = last + 1;
            if (GroupLimit(table, last) - s.start >= step_) break;
        }
        // The selection from the group's first cell to the last column of its last row
        // takes the rows whole, whatever cells span them.
        s.end = table->cellAt(row - 1, table->columns() - 1).lastPosition();
        level.row = row;
        if (level.row >= rows) EndTable(level);
        return true;
    }

    const QTextDocument& doc_;
    int step_;
    std::vector<Level> levels_;  // the root frame, and the cells printed as text inside it
    int listsReach_ = -1;        // the last item of the numbered lists met so far
};

QTextBlockFormat OwnBlockFormat(const QTextBlock& block) {
    QTextBlockFormat format = block.blockFormat();
    format.clearProperty(QTextFormat::ObjectIndex);  // names a list of the other document
    return format;
}

// Lengths in text formats are CSS pixels, which the layout scales to the device's dots.
qreal DotsPerCssPixel(QPrinter& printer) {
    QTextDocument probe;
    probe.documentLayout()->setPaintDevice(&printer);
    probe.setDocumentMargin(100);
    return probe.documentLayout()->blockBoundingRect(probe.begin()).top() / 100;
}

// Builds the document that lays one stretch out: first what goes above it (the header, or
// a spacer as tall as the part of the page that the stretches before have filled), then
// the stretch. The stretch's first paragraph takes the formats of its original (a pasted
// piece would take those of the paragraph it lands in), and a list item there stays in
// its list.
class StretchDocument {
public:
    // scale: the printer's dots per CSS pixel (see DotsPerCssPixel).
    StretchDocument(const QTextDocument& source, QPrinter& printer, qreal width, qreal pageHeight, qreal scale)
        : source_(source), doc_(&source), scale_(scale) {
        Prepare(doc_, source, printer, width);
        doc_.setPageSize(QSizeF(width, pageHeight));
        top_ = doc_.rootFrame()->frameFormat().toFrameFormat().topMargin() * scale_;
    }

    QTextDocument& Doc() { return doc_; }

    void Build(const Stretch& s, const QString* headerHtml, qreal filled) {
        QTextCursor cursor(&doc_);
        if (headerHtml) {
            cursor.insertHtml(*headerHtml);
        } else {
            // An empty line that reaches down to where the page was filled. The space between
            // two paragraphs is the larger of their margins, as in one layout of the whole;
            // the first paragraph's own margin goes into the spacer's.
            QTextBlockFormat spacer;
            spacer.setLineHeight(std::max<qreal>(0, filled - top_) / scale_, QTextBlockFormat::FixedHeight);
            if (!s.rowsOf && !s.continuesBlock && s.start > 0)
                spacer.setBottomMargin(std::max(source_.findBlock(s.start - 1).blockFormat().bottomMargin(),
                                                source_.findBlock(s.start).blockFormat().topMargin()));
            cursor.setBlockFormat(spacer);
        }

        if (s.rowsOf) {
            // The rows come in as a table of their own; the paragraph that a document
            // keeps after a table takes no room.
            QTextBlockFormat none;
            none.setLineHeight(0, QTextBlockFormat::FixedHeight);
            cursor.insertBlock(none);  // else the table goes in above the spacer
            cursor.insertFragment(Piece(s));
            QTextCursor(doc_.lastBlock()).setBlockFormat(none);
            rows_ = doc_.rootFrame()->childFrames().constLast();
            // Rows that go on from the table before, or on in the table after, meet it
            // without the table's own margin between.
            QTextFrameFormat format = rows_->frameFormat();
            if (s.start != s.rowsOf->cellAt(0, 0).firstPosition()) format.setTopMargin(0);
            if (s.end != s.rowsOf->cellAt(s.rowsOf->rows() - 1, s.rowsOf->columns() - 1).lastPosition())
                format.setBottomMargin(0);
            rows_->setFrameFormat(format);
            return;
        }
        const QTextBlock first = source_.findBlock(s.start);
        QTextBlockFormat format = OwnBlockFormat(first);
        if (!headerHtml) format.setTopMargin(0);
        if (s.continuesBlock) format.setTextIndent(0);
        if (s.blockGoesOn) format.setBottomMargin(0);
        cursor.insertBlock(format, first.charFormat());
        const int bodyStart = cursor.position();
        if (s.end > s.start) {
            cursor.insertFragment(Piece(s));
            // A piece that begins with a list item comes in as a paragraph of its own.
            if (doc_.characterCount() - 1 - bodyStart > s.end - s.start) {
                QTextCursor extra(&doc_);
                extra.setPosition(bodyStart);
                extra.deleteChar();
            }
        }
        if (!s.continuesBlock) KeepFirstInItsList(first, bodyStart, s.start);
    }

    // Lays the document out; returns the index of its last page and sets filled to the
    // height used on that page.
    int LastPage(qreal pageHeight, qreal& filled) {
        const QTextBlock last = doc_.lastBlock();
        const QRectF box = doc_.documentLayout()->blockBoundingRect(last);
        // The lines of a block that reaches over a page break are moved down, past the
        // block's box; its last line says where the page was filled to.
        qreal top = box.top(), bottom = box.bottom();
        if (rows_) {
            bottom = doc_.documentLayout()->frameBoundingRect(rows_).bottom();
            top = bottom - 1;
        } else if (const QTextLayout* layout = last.layout(); layout && layout->lineCount() > 0) {
            const QTextLine line = layout->lineAt(layout->lineCount() - 1);
            top = box.top() + line.y();
            bottom = top + line.height();
        }
        const int page = std::max(0, static_cast<int>(std::floor(top / pageHeight)));
        filled = bottom - page * pageHeight;
        return page;
    }

private:
    QTextDocumentFragment Piece(const Stretch& s) const {
        QTextCursor range(const_cast<QTextDocument*>(&source_));  // reads only
        range.setPosition(s.start);
        range.setPosition(s.end, QTextCursor::KeepAnchor);
        return QTextDocumentFragment(range);
    }

    // A list item pasted into the stretch's first paragraph is not in the list that the
    // paste brings along; it joins that list (or one of its own) so the list stays one.
    void KeepFirstInItsList(const QTextBlock& original, int bodyStart, int sourceStart) {
        const QTextList* sourceList = original.textList();
        if (!sourceList) return;
        QTextBlock first = doc_.findBlock(bodyStart);
        for (QTextBlock block = first.next(); block.isValid(); block = block.next()) {
            QTextList* list = block.textList();
            if (list && source_.findBlock(sourceStart + block.position() - bodyStart).textList() == sourceList) {
                list->add(first);
                return;
            }
        }
        QTextCursor(first).createList(sourceList->format());
    }

    const QTextDocument& source_;
    PrintDocument doc_;
    QTextFrame* rows_ = nullptr;  // the table that the rows of the stretch came in as
    qreal scale_;
    qreal top_ = 0;  // the document's margin above each page, in dots
};

// The printed pages: a page is finished (its footer drawn) when the next one begins.
class Pages {
public:
    // The painter's origin is the top left of the printable area; the footer's strip is
    // kept free at its bottom.
    Pages(QPrinter& printer, QPainter& painter, const QTextDocument& source, const QString& footerHtml)
        : printer_(printer), painter_(painter), footerHtml_(footerHtml), footer_(&source) {
        const QSizeF area = printer.pageRect(QPrinter::DevicePixel).size();
        width_ = area.width();
        Prepare(footer_, source, printer, width_);
        footer_.setHtml(FooterForPage(footerHtml_, 1));
        footerHeight_ = footer_.size().height();
        bodyHeight_ = area.height() - footerHeight_;
        if (bodyHeight_ <= 0) throw EPrintError("Unable to print: the page is too small.");
    }

    qreal Width() const { return width_; }
    qreal BodyHeight() const { return bodyHeight_; }
    int Current() const { return page_; }

    void Next() {
        DrawFooter();
        if (!printer_.newPage()) throw EPrintError("Unable to start a new page.");
        ++page_;
    }

    void DrawFooter() {
        footer_.setHtml(FooterForPage(footerHtml_, page_));
        painter_.save();
        painter_.translate(0, bodyHeight_);
        footer_.drawContents(&painter_, QRectF(0, 0, width_, footerHeight_));
        painter_.restore();
    }

    // Draws page index of doc on the current page, below from (the part filled before).
    void Draw(QTextDocument& doc, int index, qreal from) {
        painter_.save();
        painter_.translate(0, -index * bodyHeight_);
        doc.drawContents(&painter_, QRectF(0, index * bodyHeight_ + from, width_, bodyHeight_ - from));
        painter_.restore();
    }

private:
    QPrinter& printer_;
    QPainter& painter_;
    QString footerHtml_;
    qreal width_ = 0, bodyHeight_ = 0, footerHeight_ = 0;
    PrintDocument footer_;
    int page_ = 1;
};

}  // namespace

bool PrintRichText(const QTextDocument& document, QPrinter& printer, const QString& headerHtml,
                   const QString& footerHtml, PrintProgress* progress, int stepCharacters) {
    QPainter painter;
    if (!painter.begin(&printer))
        throw EPrintError("Unable to start the print job.");

    Pages pages(printer, painter, document, footerHtml);
    const qreal width = pages.Width(), bodyHeight = pages.BodyHeight(), scale = DotsPerCssPixel(printer);
    Stretches stretches(document, std::max(1, stepCharacters));
    const qint64 total = document.characterCount() - 1;  // without the closing separator
    qreal filled = 0;  // of the current page, by the stretches printed so far
    qint64 done = 0;
    bool first = true;
    Stretch s;
    while (stretches.Next(s)) {
        StretchDocument doc(document, printer, width, bodyHeight, scale);
        doc.Build(s, first ? &headerHtml : nullptr, filled);
        const qreal from = filled;
        const int lastPage = doc.LastPage(bodyHeight, filled);
        for (int index = 0; index <= lastPage; ++index) {
            if (index > 0) pages.Next();
            pages.Draw(doc.Doc(), index, index == 0 ? from : 0);
        }
        first = false;
        done = std::max<qint64>(done, s.end);  // rows end at their last column, which a cell may span from above
        if (progress && !progress->Advance(pages.Current(), done, total)) {
            printer.abort();
            painter.end();
            return false;
        }
    }
    pages.DrawFooter();

    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw EPrintError("The print job failed.");
    return true;
}
