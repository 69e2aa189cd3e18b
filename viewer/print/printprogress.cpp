#include "viewer/print/printprogress.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kSteps = 1000;

// Lets the event loop run once: paint, timers, the window system; the user's input only
// once the box shows (until then it waits, and the box blocks the window once it shows).
void RunEventLoop(const QProgressDialog& dialog, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents) {
    if (!dialog.isVisible()) flags |= QEventLoop::ExcludeUserInputEvents;
    QCoreApplication::processEvents(flags);
}

}  // namespace

PrintProgressBox::PrintProgressBox(QWidget* parent)
    : dialog_(std::make_unique<QProgressDialog>(QStringLiteral("Printing..."), QStringLiteral("Cancel"), 0,
                                                kSteps, parent)) {
    dialog_->setWindowTitle(QStringLiteral("Print"));
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setMinimumDuration(kShowAfterMs);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setValue(0);  // starts the box's own timer, which shows it
}

PrintProgressBox::~PrintProgressBox() = default;

bool PrintProgressBox::WaitFor(const std::function<bool()>& ready) {
    if (ready()) return !dialog_->wasCanceled();
    dialog_->setLabelText(QStringLiteral("Preparing the message for printing..."));
    QTimer wake;  // the loop below looks again at least this often
    wake.start(10);
    while (!dialog_->wasCanceled() && !ready()) RunEventLoop(*dialog_, QEventLoop::WaitForMoreEvents);
    return !dialog_->wasCanceled();
}

bool PrintProgressBox::Show(const QString& label, qint64 done, qint64 total) {
    if (dialog_->wasCanceled()) return false;
    dialog_->setLabelText(label);
    // Never the bar's start again: that would put off showing the box.
    dialog_->setValue(std::max(1, total > 0 ? static_cast<int>(std::min(done, total) * kSteps / total) : 0));
    RunEventLoop(*dialog_);
    return !dialog_->wasCanceled();
}

bool PrintProgressBox::Advance(int page, qint64 done, qint64 total) {
    return Show(QStringLiteral("Printing page %1...").arg(page), done, total);
}

bool PrintProgressBox::Sent(qint64 sent, qint64 total) {
    return Show(QStringLiteral("Sending the print to the printer..."), sent, total);
}
