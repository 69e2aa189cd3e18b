// The message window with bodies whose size or shape strains a text layout, on Qt's
// offscreen platform. Each case runs in a process of its own and prints: the time from the
// start of loading to the first paint of the window, the time until the process is idle
// (all remaining work done), the longest turn of the event loop meanwhile (how long input
// would wait), the peak memory of the process, and whether the end of the body reached the
// page shown.
// Usage: bench_viewer_longbody [case]...; without arguments every case runs.
#include <QApplication>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextDocument>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/viewer_bench_support.h"
#include "viewer/emailview.h"

namespace {

std::string Header(const char* type) {
    return std::string("From: a@bench.example\r\nTo: b@bench.example\r\nSubject: Long body\r\nContent-Type: ") + type +
           "\r\n\r\n";
}

std::string LogLine(int i) { return "line " + std::to_string(i) + " of a long log that somebody pasted into a message"; }

struct Case {
    const char* name;
    const char* what;
    std::function<std::string()> message;
    std::string lastWords;  // the end of the body, as the page shows it
};

std::vector<Case> Cases() {
    return {
        {"small", "text/plain, one line: the base every figure stands on",
         [] { return Header("text/plain") + "Hello\r\n"; }, "Hello"},
        {"words-plain", "text/plain, one paragraph of 'word ' x 1240000",
         [] {
             std::string m = Header("text/plain");
             for (int i = 0; i < 1240000; ++i) m += "word ";
             return m + "last\r\n";
         },
         "word last"},
        {"words-html", "text/html, the same as one paragraph",
         [] {
             std::string m = Header("text/html") + "<html><body><p>";
             for (int i = 0; i < 1240000; ++i) m += "word ";
             return m + "last</p></body></html>\r\n";
         },
         "word last"},
        {"endless-line", "text/plain, one line of 6 million letters without a blank",
         [] { return Header("text/plain") + std::string(6000000, 'x') + "last\r\n"; }, "xxlast"},
        {"br-html", "text/html, 300000 lines joined by <br> in one paragraph",
         [] {
             std::string m = Header("text/html") + "<html><body><p>";
             for (int i = 0; i < 300000; ++i) m += LogLine(i) + "<br>\r\n";
             return m + "last</p></body></html>\r\n";
         },
         "last"},
        {"lines-plain", "text/plain, 700000 lines",
         [] {
             std::string m = Header("text/plain");
             for (int i = 0; i < 700000; ++i) m += LogLine(i) + "\r\n";
             return m;
         },
         LogLine(699999)},
        {"lines-html", "text/html, 700000 lines, one <div> each",
         [] {
             std::string m = Header("text/html") + "<html><body>\r\n";
             for (int i = 0; i < 700000; ++i) m += "<div>" + LogLine(i) + "</div>\r\n";
             return m + "</body></html>\r\n";
         },
         LogLine(699999)},
    };
}

// The text of the page the window shows, read from its document.
std::string ShownText(TfrmEmailView& view) {
    auto* notebook = view.findChild<QStackedWidget*>(QStringLiteral("Notebook1"));
    QWidget* page = notebook ? notebook->currentWidget() : nullptr;
    if (!page) return {};
    if (auto* memo = page->findChild<QPlainTextEdit*>()) return memo->document()->toPlainText().toStdString();
    if (auto* rich = page->findChild<QTextBrowser*>()) return rich->document()->toPlainText().toStdString();
    return {};
}

void Run(const Case& c) {
    const std::string message = c.message();
    const std::filesystem::path path = WriteBenchMessage(c.name, message);
    const double mb = static_cast<double>(message.size()) / 1e6;
    std::printf("%-13s %6.1f MB  %s\n", c.name, mb, c.what);
    std::fflush(stdout);
    const char* limit = std::getenv("BENCH_CASE_SECONDS");
    RunCaseInChild(0, nullptr, [&] {
        TfrmEmailView view;
        const auto t0 = std::chrono::steady_clock::now();
        view.LoadMessageFile(path.string());
        view.show();
        QApplication::processEvents();
        view.repaint();
        const double firstPaint = Ms(std::chrono::steady_clock::now() - t0);
        double stall = 0;
        const double idle = RunUntilIdle(stall) + firstPaint;
        const std::string shown = ShownText(view);
        const size_t end = shown.find_last_not_of("\r\n\u2029 ");
        const bool complete = end != std::string::npos && end + 1 >= c.lastWords.size() &&
                              shown.compare(end + 1 - c.lastWords.size(), c.lastWords.size(), c.lastWords) == 0;
        std::printf("  first paint %8.0f ms   idle after %8.0f ms   longest stall %6.0f ms   peak %6.0f MB   end shown: %s\n",
                    firstPaint, idle, stall, PeakMemoryMb(), complete ? "yes" : "NO");
    }, limit ? static_cast<unsigned>(std::atoi(limit)) : 300);
    std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("Message window with very long bodies, offscreen (each case in its own process)\n");
    for (const Case& c : Cases()) {
        bool wanted = argc < 2;
        for (int i = 1; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], c.name) == 0;
        if (wanted) Run(c);
    }
    return 0;
}
