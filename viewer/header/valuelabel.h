// A value of the message window's header rows: one line of text that fits the room its row
// gives it. A value wider than the room shows its beginning and "…", and its whole text is
// the label's tooltip. The text can be selected with the mouse and copied with Ctrl+C or
// the label's context menu; a selection that reaches the "…" copies the value to its end.
#pragma once

#include <QLabel>

class ValueLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ValueLabel(QWidget* parent);

    // The whole value; Fit shows it.
    void SetValue(const QString& value);
    const QString& Value() const { return FValue; }
    // Shows as much of the value as room pixels hold and makes the label as wide as the text
    // shown (room when the value is cut). Returns whether the value was cut.
    bool Fit(int room);
    // The selected part of the value, as Ctrl+C copies it.
    QString SelectedValue() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CopySelection() const;
    QString FValue;
};
