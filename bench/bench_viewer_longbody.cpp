// Time from starting the message window's load to its first paint, on Qt's offscreen
// platform, for messages whose body is one very long log: plain text, and HTML with one
// element per line. The body controls must keep their layout lazy, so this time should
// grow with the reading and parsing of the text, not with the height of the document.
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/viewer_bench_support.h"
#include "viewer/emailview.h"

namespace {

std::string Message(int lines, bool html) {
    std::string m = "From: a@bench.example\r\nTo: b@bench.example\r\nSubject: Long log\r\nContent-Type: text/";
    m += html ? "html\r\n\r\n<html><body>\r\n" : "plain\r\n\r\n";
    for (int i = 0; i < lines; ++i) {
        const std::string line = "line " + std::to_string(i) + " of a long log that somebody pasted into a message";
        m += html ? "<div>" + line + "</div>\r\n" : line + "\r\n";
    }
    return html ? m + "</body></html>\r\n" : m;
}


void Run(int lines, bool html) {
    const std::filesystem::path path = WriteBenchMessage("long", Message(lines, html));
    const double mb = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    TfrmEmailView view;
    const auto t0 = std::chrono::steady_clock::now();
    view.LoadMessageFile(path.string());
    const auto t1 = std::chrono::steady_clock::now();
    view.show();
    QApplication::processEvents();
    view.repaint();
    const auto t2 = std::chrono::steady_clock::now();
    std::printf("%-5s %7d lines %7.2f MB  load %8.1f ms   load + show + first paint %8.1f ms\n", html ? "html" : "plain",
                lines, mb, Ms(t1 - t0), Ms(t2 - t0));
    std::fflush(stdout);
    std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
    UseOffscreenPlatform();
    QApplication app(argc, argv);
    std::printf("Message window with a very long body, offscreen\n");
    for (bool html : {false, true})
        for (int lines : {100000, 300000, 700000}) Run(lines, html);
    return 0;
}
