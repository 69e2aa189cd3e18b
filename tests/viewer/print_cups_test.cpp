// Printing through the window onto a real CUPS queue: a scheduler of the test's own with a
// cups-pdf queue as its default printer (cups_test_queue.h).
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>

#include "cups_test_queue.h"
#include "emailview_test_support.h"
#include "print_test_support.h"

namespace {

// The number of pages of a PDF, as pdfinfo reads it (cups-pdf's output may hold no text).
int PdfPageCount(const QString& pdf) {
    QProcess p;
    p.start("pdfinfo", {pdf});
    EXPECT_TRUE(p.waitForFinished(60000));
    // The count comes from the line that begins "Pages:". When no such line is printed the result
    // is -1, so the comparison with a real page count fails rather than passing by chance.
    const auto match = QRegularExpression("^Pages:\\s+(\\d+)", QRegularExpression::MultilineOption)
                           .match(QString::fromUtf8(p.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Builds an HTML mail with CRLF line ends and the given number of numbered paragraphs. 150
// paragraphs fill several pages; 6000 make a print long enough to cancel while it runs.
std::string Message(int paragraphs) {
    std::string body = "<html><body>";
    for (int i = 1; i <= paragraphs; ++i)
        body += "<p>Paragraph " + std::to_string(i) + " of a message printed on a real queue.</p>";
    return "From: a@example.com\r\nTo: b@example.com\r\nSubject: Printed for real\r\n"
           "MIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n" +
           body + "</body></html>\r\n";
}

// Declares the queue in the test's own scope, so it lives until the test ends. When the queue
// reports an error the test is skipped, not failed, and the message gives the reason.
#define START_CUPS_OR_SKIP(cups)                                                           \
    CupsTestQueue cups;                                                                    \
    if (!cups.Error().isEmpty()) GTEST_SKIP() << "no CUPS queue: " << cups.Error().toStdString()

}  // namespace

TEST(CupsPrint, AFinishedPrintLeavesOnePdfOfItsPages) {
    START_CUPS_OR_SKIP(cups);
    FakeUi ui;
    MessageFolder folder;
    QTemporaryDir tmpRoot;
    ScopedTempFolder tmp(tmpRoot.filePath("tmp"));
    auto view = LoadedView(folder, Message(150));
    view->show();
    FindIn<QToolButton>(*view, "BtnPrint")->click();  // the window's own printer: the default queue
    view->hide();
    // Any box at this point means the print failed, and its text is shown as the reason. The
    // temporary folder must be empty afterwards, so whatever the print wrote there is gone.
    ASSERT_TRUE(ui.dialogs.boxes.empty()) << ui.dialogs.boxes[0].text;
    EXPECT_EQ(FilesIn(tmpRoot.filePath("tmp")), QStringList());

    // Waits up to two minutes for the queue's jobs before reading them; on a timeout the
    // scheduler's log is printed.
    ASSERT_TRUE(cups.WaitForJobs(120000)) << cups.Log().toStdString();
    const auto jobs = cups.Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, IPP_JSTATE_COMPLETED) << cups.Log().toStdString();
    EXPECT_EQ(jobs[0].title, "Caseway EMail Message");

    // What the queue was handed: every page numbered, the header on the first, the body whole.
    const QStringList pages = PdfPages(cups.SpooledDocument(jobs[0].id));
    // 150 paragraphs must take at least three pages, so the footer check below crosses page
    // breaks.
    ASSERT_GE(pages.size(), 3);
    EXPECT_TRUE(pages[0].contains("Ambervale Caseway E-Mail Message"));
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_EQ(pages[i].trimmed().split('\n').last().trimmed(), QString("Page %1").arg(i + 1));
    EXPECT_TRUE(pages.last().contains("Paragraph 150 of a message printed on a real queue."));
    // What the printer made of it: one PDF of as many pages.
    const QStringList out = cups.OutputFiles();
    ASSERT_EQ(out.size(), 1) << cups.Log().toStdString();
    // The printer's PDF must have exactly as many pages as the spooled document.
    EXPECT_EQ(PdfPageCount(out[0]), pages.size());
}

TEST(CupsPrint, APrintCancelledHalfwayLeavesNoJobAndNoPdf) {
    START_CUPS_OR_SKIP(cups);
    FakeUi ui;
    MessageFolder folder;
    QTemporaryDir tmpRoot;
    ScopedTempFolder tmp(tmpRoot.filePath("tmp"));
    auto view = LoadedView(folder, Message(6000));
    view->show();
    int cancelledAt = -1;
    QTimer watch;
    // Polled every millisecond from inside the print. The first time the box's value reaches half
    // its maximum, it records the value and presses the box's button. Later ticks do nothing
    // because cancelledAt is no longer negative.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = view->findChild<QProgressDialog*>();
        if (cancelledAt < 0 && box && box->isVisible() && box->value() >= box->maximum() / 2) {
            cancelledAt = box->value();
            box->findChild<QPushButton*>()->click();
        }
    });
    watch.start(1);
    FindIn<QToolButton>(*view, "BtnPrint")->click();
    watch.stop();
    view->hide();
    ASSERT_GE(cancelledAt, 0) << "the box never got halfway";
    EXPECT_TRUE(ui.dialogs.boxes.empty());
    EXPECT_EQ(FilesIn(tmpRoot.filePath("tmp")), QStringList());
    // Nothing reaches the queue, then or later.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(cups.Jobs().empty());
    EXPECT_TRUE(cups.OutputFiles().isEmpty());
}

TEST(CupsPrint, AQueueThatRefusesTheJobGivesAnErrorBoxAndKeepsNoFile) {
    START_CUPS_OR_SKIP(cups);
    // Makes the queue refuse jobs; an empty string means that step worked.
    ASSERT_EQ(cups.RejectJobs(), QString());
    FakeUi ui;
    MessageFolder folder;
    QTemporaryDir tmpRoot;
    ScopedTempFolder tmp(tmpRoot.filePath("tmp"));
    auto view = LoadedView(folder, Message(20));
    view->show();
    FindIn<QToolButton>(*view, "BtnPrint")->click();
    view->hide();
    ASSERT_EQ(ui.dialogs.boxes.size(), 1u);
    // Only the start of the text is fixed: it names the queue, and what follows the opening
    // parenthesis may vary.
    EXPECT_TRUE(ui.dialogs.boxes[0].text.starts_with(
        "Unable to print: the printer \"" + std::string(CupsTestQueue::kQueue) + "\" refused the job ("))
        << ui.dialogs.boxes[0].text;
    EXPECT_EQ(ui.dialogs.boxes[0].icon, Dialogs::Icon::Error);
    EXPECT_TRUE(view->findChild<QProgressDialog*>() == nullptr);  // the box went with the print
    EXPECT_EQ(FilesIn(tmpRoot.filePath("tmp")), QStringList());
    EXPECT_TRUE(cups.Jobs().empty());
}
