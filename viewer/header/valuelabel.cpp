/*
 * Holds the whole value in FValue while the label shows either it or a cut copy. SetValue stores
 * and shows the value; Fit, given the row's room, decides what is shown and the tooltip. Copying
 * goes through SelectedValue, which maps a selection of the shown text back onto FValue.
 */
#include "viewer/header/valuelabel.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

#include "viewer/common/rowtext.h"

namespace {

constexpr int kRowHeight = 13;

}  // namespace

ValueLabel::ValueLabel(QWidget* parent) : QLabel(parent) {
    // Plain text, so a value containing markup is shown as written.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A click gives the label the keyboard, so that Ctrl+C reaches it; Tab passes it by.
    setFocusPolicy(Qt::ClickFocus);
}

void ValueLabel::SetValue(const QString& value) {
    FValue = value;
    setText(value);
    // The value is shown whole again, so the tooltip of an earlier cut is dropped until Fit cuts
    // once more.
    setToolTip(QString());
}

bool ValueLabel::Fit(int room) {
    room = std::max(room, 0);
    const QFontMetrics metrics(font());
    const int width = WidthUpTo(metrics, FValue, room);
    // A value exactly as wide as the room is not cut; a negative room counts as zero.
    const bool cut = width > room;
    const QString shown = cut ? ElidedRow(metrics, FValue, room) : FValue;
    if (text() != shown) setText(shown);
    resize(cut ? room : width, kRowHeight);
    setToolTip(cut ? FValue : QString());
    return cut;
}

QString ValueLabel::SelectedValue() const {
    if (!hasSelectedText()) return {};
    const QString shown = text();
    // For value "abcdefgh" shown as "abc…", a selection of "bc…" starts at 1 and ends at 4, the
    // shown length, so "bcdefgh" is returned.
    const qsizetype start = selectionStart();
    const QString selected = selectedText();
    // The text shown is the value's beginning and "…": a selection up to its end takes the
    // rest of the value along.
    if (shown != FValue && start + selected.size() == shown.size()) return FValue.mid(start);
    return selected;
}

void ValueLabel::CopySelection() const {
    const QString selected = SelectedValue();
    // An empty selection leaves the clipboard as it was.
    if (!selected.isEmpty()) QGuiApplication::clipboard()->setText(selected);
}

void ValueLabel::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        // Selecting all the shown text reaches the "…", so copying then yields the whole value.
        setSelection(0, static_cast<int>(text().size()));
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void ValueLabel::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("&Copy"), this, [this] { CopySelection(); });
    copy->setEnabled(hasSelectedText());
    menu.addAction(tr("Select All"), this, [this] { setSelection(0, static_cast<int>(text().size())); });
    menu.exec(event->globalPos());
}
