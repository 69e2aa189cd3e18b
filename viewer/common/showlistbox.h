// The box of the show-list buttons: every line of a list, one per row, above one "OK"
// button. The rows are a list view over the lines themselves, so that only the rows in
// sight are drawn and a list of millions opens at once; the box is sized to its rows but
// never past the screen, and a longer list scrolls.
#pragma once

#include <QDialog>

#include "mime/lines.h"

class ShowListBox final : public QDialog {
    Q_OBJECT
public:
    ShowListBox(const mime::TLineList& lines, const QString& caption, QWidget* parent);
};
