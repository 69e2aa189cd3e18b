// Printing long bodies from the message window, on Qt's offscreen platform, as a user meets
// it: the window opens the message, and its Print button (what Ctrl+P runs) is clicked
// while the body may still be loading. Each case runs in a process of its own. Printed,
// from the click: the longest time the window's event loop was kept from a 5 ms timer (how
// long a click or a repaint waited at worst), when the progress box showed, and when the
// print was over (handed to the printer, or stopped); then the pages printed.
//
// Printers:
//   cups     a cups-pdf queue of a CUPS scheduler that the benchmark starts for itself
//            (tests/viewer/cups_test_queue.h; needs root, cups and printer-driver-cups-pdf),
//            at the queue's own page and resolution; also reports what reached the queue
//   pdf1200  a printer of A4 paper at 1,200 dpi that keeps the PDF it is handed
// A case named "...-cancel" clicks Cancel 1.5 s after the Print button.
//
// Usage: bench_viewer_print [case|printer]...; without arguments every case runs on every
// printer (the 50 MB cases only when named). With BENCH_KEEP_PDF=folder the PDF files are
// kept there, to be looked at.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/viewer_bench_support.h"
#include "tests/viewer/cups_test_queue.h"
#include "viewer/emailview.h"
#include "viewer/print/printer.h"
#include "viewer/print/printprogress.h"
#include "viewer/print/printqueue.h"

namespace {

std::string Header(const char* type) {
    return std::string("From: a@bench.example\r\nTo: b@bench.example\r\nSubject: Long print\r\nContent-Type: ") +
           type + "\r\n\r\n";
}

std::string Paragraph(int i) {
    return "Paragraph " + std::to_string(i) +
           " tells what happened this month in <b>some detail</b>, with the figures that matter, the names of the "
           "people who did the work and a few <i>remarks</i> on what comes next, long enough to wrap.";
}

// A long newsletter: headings, paragraphs with some emphasis, short lists and small tables.
std::string HtmlBody(size_t bytes) {
    std::string m = Header("text/html") + "<html><body><h1 align=center>Monthly report</h1>\r\n";
    for (int i = 1; m.size() < bytes; ++i) {
        if (i % 40 == 1) m += "<h2>Section " + std::to_string(i / 40 + 1) + "</h2>\r\n";
        m += "<p>" + Paragraph(i) + "</p>\r\n";
        if (i % 25 == 0) m += "<ul><li>first point</li><li>second point</li><li>third point</li></ul>\r\n";
        if (i % 60 == 0)
            m += "<table border=1><tr><td>Quarter</td><td>Figure</td></tr><tr><td>Q1</td><td>1,234</td></tr>"
                 "<tr><td>Q2</td><td>2,345</td></tr></table>\r\n";
    }
    return m + "</body></html>\r\n";
}

// One table cell holding that many characters of short lines (a pasted log in a mail
// template): one layout of the cell is taller than Qt's layout can reach.
std::string CellLines(size_t characters) {
    std::string m = Header("text/html") + "<html><body><table width=100%><tr><td>\r\n";
    for (size_t i = 1, text = 0; text < characters; ++i) {
        const std::string line = "line " + std::to_string(i) + " of a long table cell";
        text += line.size() + 1;
        m += line + "<br>\r\n";
    }
    return m + "</td></tr></table></body></html>\r\n";
}

// One table cell holding that many characters of paragraphs.
std::string CellParagraphs(size_t characters) {
    std::string m = Header("text/html") + "<html><body><table width=100%><tr><td>\r\n";
    for (size_t i = 1, text = 0; text < characters; ++i) {
        const std::string p = Paragraph(static_cast<int>(i));
        text += p.size() - 14;  // without the tags
        m += "<p>" + p + "</p>\r\n";
    }
    return m + "</td></tr></table></body></html>\r\n";
}

std::string TextBody(size_t bytes) {
    std::string m = Header("text/plain");
    for (int i = 1; m.size() < bytes; ++i)
        m += "line " + std::to_string(i) + " of a long log that somebody pasted into a message\r\n";
    return m;
}

struct Case {
    const char* name;
    const char* what;
    std::string (*message)(size_t);
    size_t size;
    bool onlyWhenNamed = false;
};

const std::vector<Case> kCases = {
    {"cell-2.5M", "2.5 M characters of lines in one table cell", CellLines, 2500000},
    {"cellp-2.5M", "2.5 M characters of paragraphs in one table cell", CellParagraphs, 2500000},
    {"text-6", "text/plain log, 6 MB", TextBody, 6000000},
    {"html-6", "text/html newsletter, 6 MB", HtmlBody, 6000000},
    {"html-6-cancel", "text/html newsletter, 6 MB, Cancel 1.5 s after Print", HtmlBody, 6000000},
    {"text-50", "text/plain log, 50 MB", TextBody, 50000000, true},
    {"html-50", "text/html newsletter, 50 MB", HtmlBody, 50000000, true},
};

// A printer of A4 paper at 1,200 dpi that keeps the PDF it is handed.
class Pdf1200Queue : public PrintQueue {
public:
    explicit Pdf1200Queue(std::string file) : file_(std::move(file)) {}
    PrinterSetup DefaultPrinter() override {
        return {"PDF 1200",
                QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                            QPageLayout::Millimeter),
                1200};
    }
    bool Submit(const PrinterSetup&, const QString& pdfFile, const QString&, PrintProgress& progress) override {
        QFile::remove(QString::fromStdString(file_));
        QFile::copy(pdfFile, QString::fromStdString(file_));
        return progress.Sent(1, 1);
    }

private:
    std::string file_;
};

int PdfPageCount(const QString& pdf) {
    QProcess p;
    p.start("pdfinfo", {pdf});
    if (!p.waitForFinished(120000)) return -1;
    const auto match = QRegularExpression("^Pages:\\s+(\\d+)", QRegularExpression::MultilineOption)
                           .match(QString::fromUtf8(p.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

void Keep(const QString& pdf, const std::string& name) {
    if (const char* keep = std::getenv("BENCH_KEEP_PDF"))
        QFile::copy(pdf, QDir(QString::fromLocal8Bit(keep)).filePath(QString::fromStdString(name) + ".pdf"));
}

void Run(const Case& c, const std::string& printerKind, const CupsTestQueue* cups) {
    std::string message = c.message(c.size);
    const std::filesystem::path path = WriteBenchMessage(c.name, message);
    const std::string pdf = path.string() + ".pdf";
    std::printf("%-13s %-8s %5.1f MB  %s\n", c.name, printerKind.c_str(), static_cast<double>(message.size()) / 1e6,
                c.what);
    std::string().swap(message);
    const bool cancel = std::strstr(c.name, "-cancel") != nullptr;
    RunCaseInChild(0, nullptr, [&] {
        TfrmEmailView view;
        view.LoadMessageFile(path.string());
        view.show();
        QApplication::processEvents();
        if (printerKind == "pdf1200")
            view.SetPrinter(std::make_unique<DefaultPrinter>(&view, std::make_unique<Pdf1200Queue>(pdf)));
        // else the window's own printer: the default queue, which is the benchmark's
        QElapsedTimer clock;
        double last = 0, longest = 0, longestAt = 0, box = -1, cancelledAt = -1;
        QString phase, longestPhase;  // what the box said when the longest stall ended
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const double now = clock.nsecsElapsed() / 1e6;
            auto* dialog = view.findChild<QProgressDialog*>();
            phase = dialog ? dialog->labelText() : QString();
            if (now - last - 5 > longest) {
                longest = now - last - 5;
                longestAt = last;
                longestPhase = phase;
            }
            last = now;
            if (box < 0 && dialog && dialog->isVisible()) box = now;
            if (cancel && cancelledAt < 0 && now >= 1500 && dialog) {
                cancelledAt = now;
                dialog->findChild<QPushButton*>()->click();
            }
        });
        tick.start(5);
        clock.start();
        view.findChild<QToolButton*>(QStringLiteral("BtnPrint"))->click();
        const double total = clock.nsecsElapsed() / 1e6;
        if (total - last > longest) {
            longest = total - last;
            longestAt = last;
            longestPhase = "(the end of the print)";
        }
        tick.stop();
        std::printf("  longest stall %6.0f ms   progress box at %6.0f ms   over at %8.0f ms", longest, box, total);
        if (cancel) std::printf("   (Cancel at %.0f ms)", cancelledAt);
        std::printf("\n  (the longest stall began at %.0f ms, ending at \"%s\")\n", longestAt, qPrintable(longestPhase));
        std::fflush(stdout);  // the figures stand even if the queue's part runs out of time
        if (printerKind == "pdf1200" && QFile::exists(QString::fromStdString(pdf))) {
            std::printf("  PDF of %d pages\n", PdfPageCount(QString::fromStdString(pdf)));
            Keep(QString::fromStdString(pdf), std::string(c.name) + "-pdf1200");
        }
        if (cups) {
            QElapsedTimer wait;
            wait.start();
            const bool ended = cups->WaitForJobs(300000);
            const auto jobs = cups->Jobs();
            std::printf("  queue: %zu job(s)", jobs.size());
            for (const auto& job : jobs)
                std::printf(", job %d %s, handed %d pages", job.id, job.state == IPP_JSTATE_COMPLETED ? "completed" : "not completed",
                            PdfPageCount(cups->SpooledDocument(job.id)));
            const QStringList out = cups->OutputFiles();
            std::printf("; cups-pdf wrote %lld PDF(s)", static_cast<long long>(out.size()));
            for (const QString& file : out) {
                std::printf(" of %d pages", PdfPageCount(file));
                Keep(file, std::string(c.name) + "-cups");
            }
            std::printf(" (%.1f s after the print%s)\n", wait.elapsed() / 1000.0,
                        ended ? "" : "; the queue had not finished converting");
        }
    }, CaseSeconds());
    std::filesystem::remove(path);
    std::filesystem::remove(pdf);
}

bool Named(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("Printing long bodies through the window's Print button, offscreen (each case in its own process)\n");
    bool anyCase = false, anyPrinter = false;
    for (const Case& c : kCases) anyCase = anyCase || Named(argc, argv, c.name);
    for (const char* printer : {"cups", "pdf1200"}) anyPrinter = anyPrinter || Named(argc, argv, printer);
    for (const char* printer : {"cups", "pdf1200"}) {
        if (anyPrinter && !Named(argc, argv, printer)) continue;
        for (const Case& c : kCases) {
            if (anyCase ? !Named(argc, argv, c.name) : c.onlyWhenNamed) continue;
            if (std::strcmp(printer, "cups") == 0) {
                // A scheduler of its own for each case, so that its jobs and files are the case's.
                CupsTestQueue cups;
                if (!cups.Error().isEmpty()) {
                    std::printf("%-13s cups     (no CUPS queue: %s)\n", c.name, qPrintable(cups.Error()));
                    continue;
                }
                Run(c, printer, &cups);
            } else {
                Run(c, printer, nullptr);
            }
        }
    }
    return 0;
}
