#include "viewer/common/showlistbox.h"

#include <QAbstractListModel>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "viewer/common/rowtext.h"

namespace {

// A row holds at most this much of its line: far more than a screen's width of text, and
// a bound on what drawing one row costs, whatever is in the file.
constexpr std::size_t kMaxRowBytes = 4096;

// The box takes at most this share of the screen's free area, so that its frame and title
// bar fit too.
constexpr double kScreenShare = 0.9;

// The width of the box is judged from this many rows at the top of the list.
constexpr int kRowsMeasured = 500;

// The lines as rows: each row's text is made when the view draws it.
class LineListModel final : public QAbstractListModel {
public:
    LineListModel(mime::TLineList lines, QObject* parent) : QAbstractListModel(parent), lines_(std::move(lines)) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(std::min<std::size_t>(lines_.Count(), INT_MAX));
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount(QModelIndex())) return {};
        return RowText(lines_[static_cast<std::size_t>(index.row())], kMaxRowBytes);
    }

private:
    mime::TLineList lines_;  // shares the lines of the list shown
};

// The box's size for its rows: the widest of the first rows and every row's height, with
// what lies around the rows (frame, scroll bar, margins, button), within room.
QSize BoxSize(const QListView& view, const QWidget& buttons, const QLayout& layout, const mime::TLineList& lines,
              const QSize& room) {
    const QFontMetrics metrics(view.font());
    const int measured = static_cast<int>(std::min<std::size_t>(lines.Count(), kRowsMeasured));
    int widest = 0;
    for (int i = 0; i < measured; ++i) {
        const QString row = RowText(lines[static_cast<std::size_t>(i)], kMaxRowBytes);
        widest = std::max(widest, WidthUpTo(metrics, row, room.width()));
    }
    const int rowHeight = std::max(view.sizeHintForRow(0), metrics.height());

    const QMargins margins = layout.contentsMargins();
    const int frame = 2 * view.frameWidth();
    const int scrollBar = view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view);
    const int aroundWidth = frame + scrollBar + margins.left() + margins.right() + 2 * metrics.averageCharWidth();
    const int aroundHeight = frame + margins.top() + margins.bottom() + layout.spacing() + buttons.sizeHint().height();
    const qint64 rowsHeight = static_cast<qint64>(rowHeight) * static_cast<qint64>(lines.Count());

    const int minWidth = std::min(room.width(), std::max(240, buttons.sizeHint().width() + margins.left() + margins.right()));
    const int minHeight = std::min(room.height(), 120);
    return {std::clamp(widest + aroundWidth, minWidth, std::max(minWidth, room.width())),
            static_cast<int>(std::clamp<qint64>(rowsHeight + aroundHeight, minHeight, std::max(minHeight, room.height())))};
}

}  // namespace

ShowListBox::ShowListBox(const mime::TLineList& lines, const QString& caption, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ShowListBox"));
    setWindowTitle(caption);
    auto* view = new QListView(this);
    view->setObjectName(QStringLiteral("lstLines"));
    view->setUniformItemSizes(true);  // one row's height for all: no pass over every row
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setTextElideMode(Qt::ElideRight);
    view->setModel(new LineListModel(lines, view));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view, 1);
    layout->addWidget(buttons);

    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize room = screen ? screen->availableGeometry().size() * kScreenShare : QSize(640, 480);
    resize(BoxSize(*view, *buttons, *layout, lines, room));
}

