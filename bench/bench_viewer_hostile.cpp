// The program on hostile HTML bodies (deep tables, huge lengths, deep nesting, many
// pictures, long lists; see tests/viewer_hostile/hostile_html.h), on bodies that cost Qt
// seconds or hundreds of megabytes through their size (costly_bodies.h), and on bodies that
// sit just inside every limit of the HTML bounds, each in a process of its own on Qt's
// offscreen platform. Prints, per body: its size, what the bounds cut from it, the time
// Qt's own QTextDocument takes over the bounded text (setHtml and layout at 800 px, in a
// process of its own), and through the program (splash, then the message window): the
// longest stall of the window's thread from the splash on, when the window and its body
// showed, when the whole body was in, how long the program took to end after the window
// closed, and the peak memory against six times the file plus 150 MB. Every body should
// keep the rule: stalls within 100 ms, body within 2 s, peak within the bound.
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
#include "tests/viewer_hostile/costly_bodies.h"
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

// The HTML body of a message of one part: everything after its header. (The picture
// part of a message with one stays with it: the bounds pass it as text.)
std::string BodyOf(const std::string& message) { return message.substr(message.find("\r\n\r\n") + 4); }

// The bounds' cut and Qt's own time over the bounded text, in a process of its own (Qt
// alone may take minutes or gigabytes over a body the program shows at once).
void RunQtAlone(const HostileHtml& body) {
    const std::string html = BodyOf(body.message);
    const auto t0 = std::chrono::steady_clock::now();
    const std::string bounded = htmlbounds::BoundHtml(html);
    const double boundMs = Ms(std::chrono::steady_clock::now() - t0);
    std::printf("%-36s %8.1f KB  cut %8.1f KB in %6.1f ms", body.name.c_str(), html.size() / 1e3,
                (double(html.size()) - double(bounded.size())) / 1e3, boundMs);
    std::fflush(stdout);
    QTextDocument doc;
    doc.setTextWidth(800);
    const auto t1 = std::chrono::steady_clock::now();
    doc.setHtml(QString::fromStdString(bounded));
    (void)doc.documentLayout()->documentSize();
    std::printf("  Qt alone %8.1f ms\n", Ms(std::chrono::steady_clock::now() - t1));
}

// The program on the message file, in a process that starts without the message text.
void RunProgram(const std::filesystem::path& path, double mb) { PrintProgramFigures(RunProgramOn(path.string()), mb); }

// Both measures of one body, each in a process of its own; the body is made here, written
// out and dropped before the processes start.
void RunBody(int argc, char** argv, const std::string& name, std::string message) {
    const HostileHtml body{name, std::move(message)};
    if (!RunCaseInChild(argc, argv, [&body] { RunQtAlone(body); }, CaseSeconds())) std::printf("\n");
    const std::filesystem::path path = WriteBenchMessage("hostile", body.message);
    const double mb = static_cast<double>(body.message.size()) / 1e6;
    std::string().swap(const_cast<std::string&>(body.message));
    if (!RunCaseInChild(argc, argv, [&] { RunProgram(path, mb); }, CaseSeconds()))
        std::printf("%-36s did not open\n", name.c_str());
    std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("The program on hostile and costly HTML bodies, offscreen, one process per body\n");
    std::vector<std::string> only(argv + 1, argv + argc);
    const auto wanted = [&](const std::string& name) {
        return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
    };
    for (const HostileHtml& body : HostileHtmlCases())
        if (wanted(body.name)) RunBody(argc, argv, body.name, body.message);
    for (const HostileHtml& body : HostileSumCases())
        if (wanted(body.name)) RunBody(argc, argv, body.name, body.message);
    for (const CostlyBody& body : CostlyBodyCases())
        if (wanted(body.name)) RunBody(argc, argv, body.name, body.message());
    for (const HostileHtml& body : AtTheLimits())
        if (wanted(body.name)) RunBody(argc, argv, body.name, body.message);
    return 0;
}
