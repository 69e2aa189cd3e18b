#include "viewer/print/printprogress.h"

#include <QProgressDialog>

namespace {
constexpr int kSteps = 1000;
}

PrintProgressBox::PrintProgressBox(QWidget* parent)
    : dialog_(std::make_unique<QProgressDialog>(QStringLiteral("Printing..."), QStringLiteral("Cancel"), 0,
                                                kSteps, parent)) {
    dialog_->setWindowTitle(QStringLiteral("Print"));
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setMinimumDuration(500);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setValue(0);
}

PrintProgressBox::~PrintProgressBox() = default;

bool PrintProgressBox::Advance(int page, qint64 done, qint64 total) {
    if (dialog_->wasCanceled()) return false;
    dialog_->setLabelText(QStringLiteral("Printing page %1...").arg(page));
    // Once the box shows, setValue lets the window system in, so Cancel can be clicked.
    dialog_->setValue(total > 0 ? static_cast<int>(std::min(done, total) * kSteps / total) : 0);
    return !dialog_->wasCanceled();
}
