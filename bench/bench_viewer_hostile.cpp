// Opening the message window on hostile HTML bodies (deep tables, huge lengths, deep
// nesting, many pictures, long lists; see tests/viewer_hostile/hostile_html.h), each in a
// process of its own on Qt's offscreen platform, plus bodies that sit just inside every
// limit of the HTML bounds. Prints, per body: its size, what the bounds cut from it, the time Qt's own
// QTextDocument takes over the bounded text (setHtml and layout at 800 px), and through the
// window the first paint, the time until the process is idle and the longest time the
// event loop was kept waiting. Every body should open within 2 s.
// Usage: bench_viewer_hostile [NAME...]; without arguments every body runs.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextDocument>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/viewer_bench_support.h"
#include "tests/viewer_hostile/hostile_html.h"
#include "viewer/bodydisplay/htmlbounds.h"

namespace {

// The largest shapes the bounds let through unchanged.
std::vector<HostileHtml> AtTheLimits() {
    using namespace htmlbounds;
    const std::string level =
        "<table width=\"100%\" cellpadding=4><tr><td>a</td></tr><tr><td>b</td><td width=\"50%\">";
    const std::string tables =
        HostileRepeat(level, kMaxTableDepth) + "x" + HostileRepeat("</td></tr></table>", kMaxTableDepth);
    const std::string divs =
        HostileRepeat("<div>", kMaxElementDepth - 2) + "x" + HostileRepeat("</div>", kMaxElementDepth - 2);
    const int items = static_cast<int>(kMaxListItems);
    const std::string pictures = "<p>" + HostileRepeat("<img src=\"cid:logo\">", kMaxPicturesPerParagraph) + "</p>";
    // 1,000 class rules over chains of 15 elements with a class each.
    std::string classRules, classChain;
    for (int i = 0; i < 1000; ++i) classRules += ".k" + std::to_string(i) + "{color:#123;padding:2px}";
    for (int i = 0; i < 15; ++i) classChain += "<div class=\"k" + std::to_string(i * 61 % 1000) + "\">";
    classChain += "text" + HostileRepeat("</div>", 15);
    return {
        {"LimitTables10Deep", HostileHtmlMessage(tables)},
        {"Tables10DeepTimes100", HostileHtmlMessage(HostileRepeat(tables, 100))},
        {"Tables10DeepTimes1000", HostileHtmlMessage(HostileRepeat(tables, 1000))},
        {"LimitDivs510DeepTimes120", HostileHtmlMessage(HostileRepeat(divs, 120))},
        {"LimitPictures200PerParagraphTimes25",
         HostileCidMessage(HostileRepeat(pictures, kMaxPictures / kMaxPicturesPerParagraph))},
        {"LimitListsOf200000Items", HostileHtmlMessage(HostileRepeat("<ul>" + HostileRepeat("<li>item</li>", items) +
                                                                     "</ul>", 200000 / items))},
        {"LimitLengths10000",
         HostileHtmlMessage(HostileRepeat("<table cellpadding=10000 style=\"margin:10000px\"><tr>"
                                          "<td style=\"padding:10000px\">x</td></tr></table>", 50))},
        {"LimitHeight", HostileHtmlMessage("<style>p{margin-top:10000px}</style>" + HostileRepeat("<p>x</p>", 390))},
        {"LimitStyleWork", HostileHtmlMessage("<style>" + classRules + "</style>" + HostileRepeat(classChain, 180))},
    };
}

// The HTML body of a message made by hostile_html.h: everything after the first blank line
// of the text part.
std::string BodyOf(const std::string& message) {
    const std::size_t start = message.find("<html>");
    const std::size_t end = message.find("</html>");
    return message.substr(start, end + 7 - start);
}

void Run(const HostileHtml& body) {
    const std::string html = BodyOf(body.message);
    const auto t0 = std::chrono::steady_clock::now();
    const std::string bounded = htmlbounds::BoundHtml(html);
    const double boundMs = Ms(std::chrono::steady_clock::now() - t0);
    QTextDocument doc;
    doc.setTextWidth(800);
    const auto t1 = std::chrono::steady_clock::now();
    doc.setHtml(QString::fromStdString(bounded));
    (void)doc.documentLayout()->documentSize();
    const double qtMs = Ms(std::chrono::steady_clock::now() - t1);

    const std::filesystem::path path = WriteBenchMessage("hostile", body.message);
    OpenFigures figures;
    {
        TfrmEmailView view;
        figures = OpenUntilIdle(view, path.string());
    }
    std::filesystem::remove(path);
    std::printf("%-36s %8.1f KB  cut %8.1f KB in %6.1f ms  Qt alone %7.1f ms  window: first paint %7.1f ms"
                "  idle %7.1f ms  longest stall %6.1f ms  %s\n",
                body.name.c_str(), html.size() / 1e3, (double(html.size()) - double(bounded.size())) / 1e3, boundMs, qtMs,
                figures.firstPaintMs, figures.idleMs, figures.longestStallMs,
                figures.idleMs <= 2000 ? "within 2 s" : "OVER 2 s");
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("Message window on hostile HTML bodies, offscreen, one process per body\n");
    std::vector<HostileHtml> bodies = HostileHtmlCases();
    for (HostileHtml& b : HostileSumCases()) bodies.push_back(std::move(b));
    for (HostileHtml& b : AtTheLimits()) bodies.push_back(std::move(b));
    std::vector<std::string> only(argv + 1, argv + argc);
    for (const HostileHtml& body : bodies) {
        if (!only.empty() && std::find(only.begin(), only.end(), body.name) == only.end()) continue;
        if (!RunCaseInChild(argc, argv, [&body] { Run(body); }, CaseSeconds()))
            std::printf("%-36s did not open\n", body.name.c_str());
    }
    return 0;
}
