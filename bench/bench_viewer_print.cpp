// Printing long bodies from the message window into a PDF file, on Qt's offscreen platform.
// Each case runs in a process of its own: the window opens the message and settles, then
// its Print button prints into a PDF file at the printer resolution (1,200 dpi). Printed:
// the time to hand over the whole document, the time of the print itself, the longest
// step between two progress reports (how long the window waits for a Cancel click at
// worst), the pages and the size of the PDF.
// Usage: bench_viewer_print [case]...; without arguments every case runs. With
// BENCH_KEEP_PDF=folder the PDF files are kept there, to be looked at.
#include <QApplication>
#include <QElapsedTimer>
#include <QPrinter>
#include <QTextDocument>
#include <QToolButton>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/viewer_bench_support.h"
#include "viewer/emailview.h"
#include "viewer/print/printer.h"
#include "viewer/print/printprogress.h"
#include "viewer/print/richtextprint.h"

namespace {

std::string Header(const char* type) {
    return std::string("From: a@bench.example\r\nTo: b@bench.example\r\nSubject: Long print\r\nContent-Type: ") +
           type + "\r\n\r\n";
}

// A long newsletter: headings, paragraphs with some emphasis, short lists and small tables.
std::string HtmlBody(size_t bytes) {
    std::string m = Header("text/html") + "<html><body><h1 align=center>Monthly report</h1>\r\n";
    for (int i = 1; m.size() < bytes; ++i) {
        if (i % 40 == 1) m += "<h2>Section " + std::to_string(i / 40 + 1) + "</h2>\r\n";
        m += "<p>Paragraph " + std::to_string(i) +
             " tells what happened this month in <b>some detail</b>, with the figures that matter, the names of "
             "the people who did the work and a few <i>remarks</i> on what comes next, long enough to wrap over "
             "several lines of a printed page.</p>\r\n";
        if (i % 25 == 0) m += "<ul><li>first point</li><li>second point</li><li>third point</li></ul>\r\n";
        if (i % 60 == 0)
            m += "<table border=1><tr><td>Quarter</td><td>Figure</td></tr><tr><td>Q1</td><td>1,234</td></tr>"
                 "<tr><td>Q2</td><td>2,345</td></tr></table>\r\n";
    }
    return m + "</body></html>\r\n";
}

// The same newsletter inside one table of one column, as many mail templates wrap theirs.
std::string TableBody(size_t bytes) {
    std::string m = Header("text/html") + "<html><body><table width=100%>\r\n";
    for (int i = 1; m.size() < bytes; ++i)
        m += "<tr><td>Paragraph " + std::to_string(i) +
             " tells what happened this month in <b>some detail</b>, with the figures that matter, the names of "
             "the people who did the work and a few <i>remarks</i> on what comes next.</td></tr>\r\n";
    return m + "</table></body></html>\r\n";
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
    size_t bytes;
};

const std::vector<Case> kCases = {
    {"html-1", "text/html newsletter, 1 MB", HtmlBody, 1000000},
    {"html-4", "text/html newsletter, 4 MB", HtmlBody, 4000000},
    {"html-15", "text/html newsletter, 15 MB", HtmlBody, 15000000},
    {"text-15", "text/plain log, 15 MB", TextBody, 15000000},
    {"table-1", "text/html newsletter in one table, 1 MB", TableBody, 1000000},
    {"table-4", "text/html newsletter in one table, 4 MB", TableBody, 4000000},
};

// Times the steps of a print: the longest time between two reports.
class TimedProgress : public PrintProgress {
public:
    void Start() { clock_.start(); }
    bool Advance(int page, qint64, qint64) override {
        const double now = clock_.nsecsElapsed() / 1e6;
        longestMs = std::max(longestMs, now - last_);
        last_ = now;
        pages = page;
        return true;
    }
    double longestMs = 0;
    int pages = 0;

private:
    QElapsedTimer clock_;
    double last_ = 0;
};

// Prints into a PDF file at 1,200 dpi and notes the times.
class BenchPrinter : public Printer {
public:
    explicit BenchPrinter(std::filesystem::path file) : file_(std::move(file)) {}
    void Print(const DocumentSource& document, const QString& headerHtml, const QString& footerHtml,
               const QString& jobName) override {
        auto t0 = std::chrono::steady_clock::now();
        const QTextDocument& doc = document();
        documentMs = Ms(std::chrono::steady_clock::now() - t0);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(file_.string()));
        printer.setDocName(jobName);
        t0 = std::chrono::steady_clock::now();
        progress.Start();
        PrintRichText(doc, printer, headerHtml, footerHtml, &progress);
        printMs = Ms(std::chrono::steady_clock::now() - t0);
    }
    TimedProgress progress;
    double documentMs = 0, printMs = 0;

private:
    std::filesystem::path file_;
};

void Run(const Case& c) {
    std::string message = c.message(c.bytes);
    const std::filesystem::path path = WriteBenchMessage(c.name, message);
    const std::filesystem::path pdf = path.string() + ".pdf";
    const double mb = static_cast<double>(message.size()) / 1e6;
    std::string().swap(message);
    std::printf("%-8s %5.1f MB  %s\n", c.name, mb, c.what);
    RunCaseInChild(0, nullptr, [&] {
        TfrmEmailView view;
        OpenUntilIdle(view, path.string());
        auto printer = std::make_unique<BenchPrinter>(pdf);
        BenchPrinter& bench = *printer;
        view.SetPrinter(std::move(printer));
        view.findChild<QToolButton*>(QStringLiteral("BtnPrint"))->click();
        std::error_code ec;
        const auto size = std::filesystem::file_size(pdf, ec);
        std::printf("  document %7.0f ms   print %8.0f ms (%5.2f ms per KB)   longest step %5.0f ms   pages %5d"
                    "   PDF %6.1f MB\n",
                    bench.documentMs, bench.printMs, bench.printMs / (mb * 1000), bench.progress.longestMs,
                    bench.progress.pages, ec ? 0.0 : static_cast<double>(size) / 1e6);
    }, CaseSeconds());
    std::filesystem::remove(path);
    if (const char* keep = std::getenv("BENCH_KEEP_PDF")) {
        std::error_code ec;
        std::filesystem::copy_file(pdf, std::filesystem::path(keep) / (std::string(c.name) + ".pdf"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
    std::filesystem::remove(pdf);
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("Printing long bodies into a PDF file at 1,200 dpi, offscreen (each case in its own process)\n");
    for (const Case& c : kCases) {
        bool wanted = argc < 2;
        for (int i = 1; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], c.name) == 0;
        if (wanted) Run(c);
    }
    return 0;
}
