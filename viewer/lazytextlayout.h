// A document layout for very long documents: it lays out only the blocks that are drawn,
// hit or asked about, and estimates the height of every other block from its length.
//
// Qt's own QTextDocumentLayout must lay the whole document out to know its height; for tens
// of megabytes of text that takes longer than anyone waits. This layout keeps each block's
// height (laid out, or estimated until then) in the document's own per-block line counts,
// whose running sums the document maintains, so that finding the block at a height and the
// height of a block are logarithmic, and a change of one block costs nothing for the others.
//
// It shows what mail bodies use: paragraphs with their margins (collapsed as CSS does),
// indents, alignment, list markers, horizontal rules, block backgrounds, the page background
// and inline pictures. Tables and floating frames are not placed side by side: their cells'
// paragraphs follow each other like any others.
//
// A block's height becomes exact when it is first drawn; the document's height, and with it
// the scroll range, settles as the reader moves through it.
#pragma once

#include <QAbstractTextDocumentLayout>

class QTextBlock;

class LazyTextLayout final : public QAbstractTextDocumentLayout {
    Q_OBJECT
public:
    explicit LazyTextLayout(QTextDocument* document);
    ~LazyTextLayout() override;

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // How many blocks have been laid out since the document was given (for tests: a long
    // document opened and drawn must not have been laid out whole).
    int LaidOutBlocks() const { return laidOut_; }

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    qreal PageWidth() const;
    qreal Top(const QTextBlock& block) const;
    QTextBlock BlockAt(qreal y) const;
    int Estimate(const QTextBlock& block) const;
    // Lays the block out unless it is laid out for the current width; true when its height
    // changed.
    bool EnsureLaidOut(const QTextBlock& block) const;
    void DrawBlock(QPainter* painter, const PaintContext& context, const QTextBlock& block, qreal top) const;
    void SizeChangedLater() const;

    int generation_ = 0;   // laid-out blocks carry it as their user state
    int knownLength_ = 0;  // the document's length at the last change
    mutable qreal widest_ = 0;
    mutable int laidOut_ = 0;
    mutable bool sizeSignalPending_ = false;
};
