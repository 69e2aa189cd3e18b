/*
 * Lays out a rich-text document lazily: a block gets real lines only when it is drawn, hit-tested
 * or asked for its bounds, and every other block keeps a height estimated from its character
 * count. Each block's height in pixels is kept in its line count, so Qt's sum of line counts gives
 * each block's top and the document's height. A block's user state stamps the generation it was
 * laid out in; a new page width or default font bumps the generation, and an edit clears the
 * stamps of the edited blocks. A laid-out height that differs from the estimate triggers one
 * queued size signal.
 */
#include "viewer/lazytextlayout.h"

#include <QFontMetricsF>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextObjectInterface>

#include <algorithm>
#include <cmath>

namespace {

// Estimates are made for this width while the page has none worth the name yet (a view not
// yet shown is a few pixels wide).
constexpr qreal kNominalWidth = 800;

// Inline pictures: the size and the picture come from the document's resources, which the
// view has filled; nothing is ever read from a file.
class ImageObjectHandler final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit ImageObjectHandler(QObject* parent) : QObject(parent) {}

    // Fills in a missing width or height from the picture's aspect ratio: a 200×100 picture with
    // only width 50 given gets height 100·50/200 = 25. A picture that is absent or has a zero side
    // gives 0 for the missing dimension.
    QSizeF intrinsicSize(QTextDocument* doc, int, const QTextFormat& format) override {
        const QTextImageFormat image = format.toImageFormat();
        const QSizeF natural = Picture(doc, image).size();
        qreal w = image.hasProperty(QTextFormat::ImageWidth) ? image.width() : -1;
        qreal h = image.hasProperty(QTextFormat::ImageHeight) ? image.height() : -1;
        if (w < 0 && h < 0) return natural;
        if (w < 0) w = natural.height() > 0 ? natural.width() * h / natural.height() : 0;
        if (h < 0) h = natural.width() > 0 ? natural.height() * w / natural.width() : 0;
        return {w, h};
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int, const QTextFormat& format) override {
        const QImage picture = Picture(doc, format.toImageFormat());
        if (!picture.isNull()) painter->drawImage(rect, picture);
    }

private:
    // Accepts an image resource stored either as QImage or as QPixmap; anything else yields a null
    // image, which draws nothing and has size 0×0.
    static QImage Picture(QTextDocument* doc, const QTextImageFormat& format) {
        const QVariant value = doc->resource(QTextDocument::ImageResource, QUrl(format.name()));
        if (value.userType() == QMetaType::QImage) return value.value<QImage>();
        if (value.userType() == QMetaType::QPixmap) return value.value<QPixmap>().toImage();
        return {};
    }
};

// A horizontal ruler block carries this property; it is estimated as one line and drawn as a line
// across its area.
bool IsRuler(const QTextBlockFormat& format) {
    return format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
}

// The space above a block: its top margin and the bottom margin of the block before it
// collapse into the larger of the two.
qreal Gap(const QTextBlock& block) {
    // For example, a top margin of 12 under a block with bottom margin 8 gives a gap of 12, not
    // 20. The first block has no previous block, so only its own top margin counts.
    const qreal top = block.blockFormat().topMargin();
    const QTextBlock previous = block.previous();
    return previous.isValid() ? std::max(top, previous.blockFormat().bottomMargin()) : top;
}

// Where the block's text starts, from the page's left edge.
qreal TextLeft(const QTextDocument* doc, const QTextBlock& block) {
    const QTextBlockFormat format = block.blockFormat();
    int indent = format.indent();
    if (const QTextList* list = block.textList()) indent += list->format().indent();
    // The block's own indent and its list's indent add up, and each step is one indentWidth.
    return doc->documentMargin() + format.leftMargin() + indent * doc->indentWidth();
}

qreal TextWidth(const QTextDocument* doc, const QTextBlock& block, qreal pageWidth) {
    // Never below 1, so the per-line character count and the line width stay positive even on a
    // tiny or over-indented page.
    return std::max<qreal>(1, pageWidth - doc->documentMargin() - block.blockFormat().rightMargin() -
                                   TextLeft(doc, block));
}

}  // namespace

LazyTextLayout::LazyTextLayout(QTextDocument* document) : QAbstractTextDocumentLayout(document) {
    registerHandler(QTextFormat::ImageObject, new ImageObjectHandler(this));
    // Recorded so that documentChanged can recognise a full relayout request, which reports the
    // whole unchanged length as added.
    knownLength_ = document->characterCount();
}

LazyTextLayout::~LazyTextLayout() = default;

qreal LazyTextLayout::PageWidth() const {
    const qreal width = document()->pageSize().width();
    return width > 0 ? width : kNominalWidth;
}

qreal LazyTextLayout::Top(const QTextBlock& block) const {
    // firstLineNumber sums the line counts of the earlier blocks, and these hold pixel heights, so
    // this is the block's top in pixels.
    return document()->documentMargin() + block.firstLineNumber();
}

QTextBlock LazyTextLayout::BlockAt(qreal y) const {
    const qreal inside = y - document()->documentMargin();
    if (inside <= 0) return document()->firstBlock();
    // Line numbers are pixels here, so this finds the block covering that height; a y below the
    // last block gives the last block.
    const QTextBlock block = document()->findBlockByLineNumber(static_cast<int>(inside));
    return block.isValid() ? block : document()->lastBlock();
}

// Guesses a height without laying out: each stretch between line separators needs ceil(length /
// characters per line) lines, at least one. With 80 characters per line, a 200-character paragraph
// gets ceil(2.5) = 3 lines, and lineHeight×3 plus the gap is rounded up.
int LazyTextLayout::Estimate(const QTextBlock& block) const {
    if (!block.isVisible()) return 0;
    const QTextDocument* doc = document();
    const QFontMetricsF metrics(doc->defaultFont());
    const qreal lineHeight = metrics.height();
    qreal lines = 1;
    if (!IsRuler(block.blockFormat())) {
        // Never narrower than 200 px, so a view that is not yet shown does not inflate the
        // estimates.
        const qreal width = std::max(PageWidth(), qreal(200));
        const qreal perLine = std::max<qreal>(1, TextWidth(doc, block, width) / std::max<qreal>(1, metrics.averageCharWidth()));
        const QString text = block.text();
        lines = 0;
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = text.indexOf(QChar::LineSeparator, start);
            const qsizetype length = (end < 0 ? text.size() : end) - start;
            lines += std::max<qreal>(1, std::ceil(static_cast<qreal>(length) / perLine));
            if (end < 0) break;
            start = end + 1;
        }
    }
    return static_cast<int>(std::ceil(Gap(block) + lines * lineHeight));
}

bool LazyTextLayout::EnsureLaidOut(const QTextBlock& block) const {
    // Nothing to do when the block's stamp already matches the current generation.
    if (!block.isValid() || block.userState() == generation_) return false;
    QTextDocument* doc = document();
    const QTextBlockFormat format = block.blockFormat();
    QTextLayout* layout = block.layout();

    QTextOption option = doc->defaultTextOption();
    const Qt::LayoutDirection direction = block.textDirection();
    option.setTextDirection(direction);
    option.setAlignment(QStyle::visualAlignment(direction, format.alignment()));
    if (format.nonBreakableLines()) option.setWrapMode(QTextOption::ManualWrap);
    if (!format.tabPositions().isEmpty()) option.setTabs(format.tabPositions());
    layout->setTextOption(option);

    const qreal left = TextLeft(doc, block);
    const qreal width = TextWidth(doc, block, PageWidth());
    const qreal indent = format.textIndent();
    // Line positions start below the gap, so they are relative to the block's top and the gap is
    // part of the block's height.
    qreal y = Gap(block);
    qreal widest = 0;
    layout->beginLayout();
    for (bool first = true;; first = false) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) break;
        // The first-line text indent shifts the first line and narrows it by the same amount.
        const qreal shift = first ? indent : 0;
        line.setLineWidth(std::max<qreal>(1, width - shift));
        line.setPosition(QPointF(left + shift, y));
        // Advances by the block format's line-height rule applied to the line's natural height.
        y += format.lineHeight(line.height(), 1.0);
        widest = std::max(widest, left + shift + line.naturalTextWidth());
    }
    layout->endLayout();

    ++laidOut_;
    QTextBlock handle = block;
    handle.setUserState(generation_);
    widest_ = std::max(widest_, widest + doc->documentMargin());
    // A hidden block is still laid out and stamped but takes no height.
    const int height = block.isVisible() ? static_cast<int>(std::ceil(y)) : 0;
    // Returns true only when the height stored in the line count changes, which is the only case
    // where the document size changes.
    if (height == block.lineCount()) return false;
    handle.setLineCount(height);
    return true;
}

// Coalesces any number of height changes during one paint or query into a single
// documentSizeChanged, delivered after control returns to the event loop. It is const because the
// layout queries are const; the flag and the signal are changed through the cast.
void LazyTextLayout::SizeChangedLater() const {
    if (sizeSignalPending_) return;
    sizeSignalPending_ = true;
    auto* self = const_cast<LazyTextLayout*>(this);
    QMetaObject::invokeMethod(
        self,
        [self] {
            self->sizeSignalPending_ = false;
            emit self->documentSizeChanged(self->documentSize());
        },
        Qt::QueuedConnection);
}

QSizeF LazyTextLayout::documentSize() const {
    const QTextDocument* doc = document();
    const qreal bottom = doc->lastBlock().blockFormat().bottomMargin();
    // The height is both document margins plus the summed block heights plus the last block's
    // bottom margin, which no following gap absorbs. The width grows to the widest laid-out line.
    return {std::max(PageWidth(), widest_), 2 * doc->documentMargin() + doc->lineCount() + bottom};
}

QRectF LazyTextLayout::blockBoundingRect(const QTextBlock& block) const {
    if (!block.isValid()) return {};
    // Bounds are asked for a block when it is about to be used, so it is laid out now and its
    // height is no longer an estimate.
    if (EnsureLaidOut(block)) SizeChangedLater();
    return {0, Top(block), PageWidth(), static_cast<qreal>(block.lineCount())};
}

QRectF LazyTextLayout::frameBoundingRect(QTextFrame* frame) const {
    if (!frame || frame == document()->rootFrame()) return {QPointF(0, 0), documentSize()};
    const QTextBlock first = frame->firstCursorPosition().block();
    const QTextBlock last = frame->lastCursorPosition().block();
    const qreal top = Top(first);
    // Spans from the top of the frame's first block to the bottom of its last, using whatever
    // heights those blocks hold, laid out or estimated.
    return {0, top, PageWidth(), Top(last) + last.lineCount() - top};
}

int LazyTextLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const {
    const QTextBlock block = BlockAt(point.y());
    if (!block.isValid()) return -1;
    if (EnsureLaidOut(block)) SizeChangedLater();
    const QTextLayout* layout = block.layout();
    // A block with no lines (such as an empty or hidden one) has nowhere precise to hit; a fuzzy
    // hit lands at its start.
    if (layout->lineCount() == 0) return accuracy == Qt::ExactHit ? -1 : block.position();
    const QPointF local = point - QPointF(0, Top(block));
    // Falls back to the last line when the point lies below every line, so a fuzzy hit under the
    // text lands on the last line.
    QTextLine line = layout->lineAt(layout->lineCount() - 1);
    for (int i = 0; i < layout->lineCount(); ++i)
        if (local.y() < layout->lineAt(i).y() + layout->lineAt(i).height()) {
            line = layout->lineAt(i);
            break;
        }
    if (accuracy == Qt::ExactHit && !line.naturalTextRect().contains(local)) return -1;
    // The result is a document position: the block's start plus the character offset within the
    // hit line.
    return block.position() + line.xToCursor(local.x());
}

void LazyTextLayout::draw(QPainter* painter, const PaintContext& context) {
    QTextDocument* doc = document();
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF(QPointF(0, 0), documentSize());
    painter->save();
    const QBrush background = doc->rootFrame()->frameFormat().background();
    if (background.style() != Qt::NoBrush) painter->fillRect(clip, background);
    painter->setPen(context.palette.color(QPalette::Text));
    bool changed = false;
    // Each block is laid out before its top is read, so a height change in an earlier block on
    // this pass already moves the later ones. The loop lays out one block past the clip before it
    // stops.
    for (QTextBlock block = BlockAt(clip.top()); block.isValid(); block = block.next()) {
        changed |= EnsureLaidOut(block);
        const qreal top = Top(block);
        if (top > clip.bottom()) break;
        if (block.isVisible()) DrawBlock(painter, context, block, top);
    }
    painter->restore();
    if (changed) SizeChangedLater();
}

void LazyTextLayout::DrawBlock(QPainter* painter, const PaintContext& context, const QTextBlock& block,
                               qreal top) const {
    const QTextDocument* doc = document();
    const QTextBlockFormat format = block.blockFormat();
    const QTextLayout* layout = block.layout();
    const qreal gap = Gap(block);
    const qreal left = TextLeft(doc, block);
    // Line positions already include the gap, so the painted area starts below it and is shorter
    // by it.
    const QRectF area(left, top + gap, TextWidth(doc, block, PageWidth()), block.lineCount() - gap);

    if (format.background().style() != Qt::NoBrush) painter->fillRect(area, format.background());
    if (IsRuler(format)) {
        painter->save();
        painter->setPen(QPen(context.palette.color(QPalette::Dark), 1));
        const qreal y = area.center().y();
        painter->drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        painter->restore();
    }
    if (const QTextList* list = block.textList(); list && layout->lineCount() > 0) {
        const QTextLine first = layout->lineAt(0);
        const QFont font = block.charFormat().font().resolve(doc->defaultFont());
        const QFontMetricsF metrics(font);
        // The list marker aligns with the first line's baseline, using the block's font resolved
        // against the default.
        const qreal baseline = top + first.y() + first.ascent();
        const qreal x = first.x();
        const QTextListFormat::Style style = list->format().style();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
            style == QTextListFormat::ListSquare) {
            const qreal size = std::max<qreal>(3, metrics.ascent() / 3);
            // A bullet's side is a third of the ascent (at least 3 px), placed 2.5 sizes left of
            // the text and centred half an ascent above the baseline.
            const QRectF mark(x - size * 2.5, baseline - metrics.ascent() / 2 - size / 2, size, size);
            // A circle is drawn as an outline with no fill; a disc or square is filled with the
            // pen's brush.
            painter->setBrush(style == QTextListFormat::ListCircle ? QBrush() : painter->pen().brush());
            if (style == QTextListFormat::ListSquare)
                painter->drawRect(mark);
            else
                painter->drawEllipse(mark);
        } else {
            const QString text = list->itemText(block);
            painter->setFont(font);
            // Numbered and lettered markers end one average character width before the text.
            painter->drawText(QPointF(x - metrics.horizontalAdvance(text) - metrics.averageCharWidth(), baseline), text);
        }
        painter->restore();
    }

    QList<QTextLayout::FormatRange> selections;
    const int start = block.position();
    const int end = start + block.length();
    for (const Selection& selection : context.selections) {
        // Each selection is clipped to this block and turned into block-relative offsets; a
        // selection outside the block is skipped.
        const int from = std::max(selection.cursor.selectionStart(), start);
        const int to = std::min(selection.cursor.selectionEnd(), end);
        if (from >= to) continue;
        QTextLayout::FormatRange range;
        range.start = from - start;
        range.length = to - from;
        range.format = selection.format;
        selections.append(range);
    }
    // Painted at the block's top only, because each line's position already holds its left offset
    // and the gap.
    layout->draw(painter, QPointF(0, top), selections, context.clip.isValid() ? context.clip : QRectF());
}

void LazyTextLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
    QTextDocument* doc = document();
    const int length = doc->characterCount();
    const bool wholeRelayout = from == 0 && charsRemoved == 0 && charsAdded == length && knownLength_ == length;
    knownLength_ = length;
    if (wholeRelayout) {
        // A new page width or default font: blocks are laid out again as they are drawn;
        // the others keep their heights as estimates.
        ++generation_;
        emit documentSizeChanged(documentSize());
        emit update();
        return;
    }
    const QTextBlock first = doc->findBlock(from);
    // The block holding the end of the inserted text is the last changed one; past the document's
    // end, the last block is used.
    QTextBlock last = doc->findBlock(from + charsAdded);
    if (!last.isValid()) last = doc->lastBlock();
    // The space above the block after the change depends on the bottom margin of the last
    // changed one, so it is estimated again too.
    const QTextBlock stop = last.next();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        // Drops the stale lines and the generation stamp so the block is laid out again when it is
        // next drawn.
        if (block.userState() != -1) {
            block.layout()->clearLayout();
            block.setUserState(-1);
        }
        block.setLineCount(Estimate(block));
        // Stops after re-estimating the block following the change, or at the last changed block
        // when it has no successor.
        if (block == stop || (block == last && !stop.isValid())) break;
    }
    emit documentSizeChanged(documentSize());
    // Repaints from the first changed block down, since every block below may have moved.
    emit update(QRectF(0, first.isValid() ? Top(first) : 0, 1e9, 1e9));
}

#include "lazytextlayout.moc"
