// The program on bodies whose size or shape strains a text layout, on Qt's offscreen
// platform. Each case runs in a process of its own (which starts without the message text)
// and prints what RunProgramOn measures: the longest stall of the window's thread from the
// splash on, when the window and its body showed, when the whole body was in, how long the
// program took to end after the window closed, and the peak memory against six times the
// file plus 150 MB; and whether the end of the body reached the page shown.
// Usage: bench_viewer_longbody [case]...; without arguments every case runs.
#include <QApplication>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextBlock>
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
        {"br-html", "text/html, 300000 lines joined by <br> in one paragraph (too much for Qt to read: as text)",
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
        {"paras-html", "text/html, 60000 paragraphs, read in pieces",
         [] {
             std::string m = Header("text/html") + "<html><body>\r\n";
             for (int i = 0; i < 60000; ++i) m += "<p>" + LogLine(i) + "</p>\r\n";
             return m + "</body></html>\r\n";
         },
         LogLine(59999)},
        {"lines-html", "text/html, 700000 lines, one <div> each, read in pieces",
         [] {
             std::string m = Header("text/html") + "<html><body>\r\n";
             for (int i = 0; i < 700000; ++i) m += "<div>" + LogLine(i) + "</div>\r\n";
             return m + "</body></html>\r\n";
         },
         LogLine(699999)},
        {"list-html", "text/html, one list of 200000 items (more blocks than the window holds: as text)",
         [] {
             std::string m = Header("text/html") + "<html><body><ul>\r\n";
             for (int i = 0; i < 200000; ++i) m += "<li>" + LogLine(i) + "</li>\r\n";
             return m + "</ul></body></html>\r\n";
         },
         LogLine(199999)},
        {"numbered-html", "text/html, one numbered list of 200000 items, unclosed (as text)",
         [] {
             std::string m = Header("text/html") + "<html><body><ol>\r\n";
             for (int i = 0; i < 200000; ++i) m += "<li>" + LogLine(i) + "\r\n";
             return m + "</ol></body></html>\r\n";
         },
         LogLine(199999)},
    };
}

// The end of the text of the page the window shows (at least length characters of it),
// read from its document without copying the whole text.
std::string ShownTextEnd(TfrmEmailView& view, size_t length) {
    auto* notebook = view.findChild<QStackedWidget*>(QStringLiteral("Notebook1"));
    QWidget* page = notebook ? notebook->currentWidget() : nullptr;
    if (!page) return {};
    QTextDocument* doc = nullptr;
    if (auto* memo = page->findChild<QPlainTextEdit*>()) doc = memo->document();
    if (auto* rich = page->findChild<QTextBrowser*>()) doc = rich->document();
    if (!doc) return {};
    QString tail;
    for (QTextBlock block = doc->lastBlock(); block.isValid() && static_cast<size_t>(tail.size()) < length + 8;
         block = block.previous())
        tail.prepend(block.text() + (tail.isEmpty() ? QString() : QStringLiteral("\n")));
    tail.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return tail.toStdString();
}

void Run(const Case& c) {
    std::string message = c.message();
    const std::filesystem::path path = WriteBenchMessage(c.name, message);
    const double mb = static_cast<double>(message.size()) / 1e6;
    std::string().swap(message);  // the case's process starts without it
    std::printf("%-13s %6.1f MB  %s\n", c.name, mb, c.what);
    std::fflush(stdout);
    RunCaseInChild(0, nullptr, [&] {
        bool complete = false;
        const ProgramFigures figures = RunProgramOn(path.string(), 120000, [&](TfrmEmailView& view) {
            // Compared without white space: a long paragraph shows cut into display blocks.
            const auto squeeze = [](std::string text) {
                std::erase_if(text, [](char ch) { return ch == ' ' || ch == '\n' || ch == '\r'; });
                return text;
            };
            const std::string shown = squeeze(ShownTextEnd(view, c.lastWords.size()));
            const std::string last = squeeze(c.lastWords);
            complete = shown.size() >= last.size() && shown.compare(shown.size() - last.size(), last.size(), last) == 0;
        });
        PrintProgramFigures(figures, mb);
        std::printf("  end of the body shown: %s\n", complete ? "yes" : "NO");
    }, CaseSeconds());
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
