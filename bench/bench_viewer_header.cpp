// The header rows of the message window with values and lists far longer than a row can
// show, and the show-list box of the Bcc row, on Qt's offscreen platform (a screen of
// 1280 x 1024 pixels). Each case runs in a process of its own and prints: the time from the
// start of loading to the first paint of the window, the time until the process is idle,
// the peak memory of the process beside the most it may take (6 times the input, message
// plus ".bcc", and the 30 MB of the small case), and what the row shows (its width,
// whether its show-list button is there). The list cases also click the button and print
// how long the box took to open and how it sits on the screen.
// Usage: bench_viewer_header [case]...; without arguments every case runs.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/viewer_bench_support.h"
#include "viewer/emailview.h"

namespace {

const char* const kHeader = "From: a@bench.example\r\nTo: b@bench.example\r\nSubject: Header rows\r\n";

// One recipient per line, 27 characters each: 2 million of them make 58 MB.
std::string BccLines(int count) {
    std::string out;
    out.reserve(static_cast<size_t>(count) * 29);
    char line[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "person%07d@bench.example\r\n", i);
        out += line;
    }
    return out;
}

struct Case {
    const char* name;
    const char* what;
    const char* row;    // the value label to report on
    const char* button; // its show-list button, or null
    std::function<std::string()> message;
    std::function<std::string()> bcc;  // empty: no ".bcc" file
    bool openList = false;             // click the button and time the box
};

std::vector<Case> Cases() {
    const auto plain = [] { return std::string(kHeader) + "\r\nHello\r\n"; };
    return {
        {"small", "a one-line message: the base every figure stands on", "lblSubject", nullptr, plain, nullptr},
        {"bcc-250k", "\".bcc\" of 250,000 lines (7 MB)", "lblBcc", "btnShowBCC", plain, [] { return BccLines(250000); }},
        {"subject-6mb", "Subject of 6,000,000 letters",  "lblSubject", nullptr,
         [] { return "From: a@bench.example\r\nSubject: " + std::string(6000000, 'x') + "\r\n\r\nHello\r\n"; }, nullptr},
        {"subject-words", "Subject of 6 MB: raw 8-bit text between 200,000 encoded words", "lblSubject", nullptr,
         [] {
             std::string subject;
             for (int i = 0; i < 200000; ++i) subject += "caf\xE9 =?iso-8859-1?Q?J\xFCrgen?= ";
             return "From: a@bench.example\r\nSubject: " + subject + "\r\n\r\nHello\r\n";
         },
         nullptr},
        {"bcc-2m", "\".bcc\" of 2 million lines (58 MB)", "lblBcc", "btnShowBCC", plain,
         [] { return BccLines(2000000); }},
        {"list-200", "show-list box of a \".bcc\" of 200 recipients", "lblBcc", "btnShowBCC", plain,
         [] { return BccLines(200); }, true},
        {"list-2m", "show-list box of a \".bcc\" of 2 million recipients", "lblBcc", "btnShowBCC", plain,
         [] { return BccLines(2000000); }, true},
    };
}

// The offscreen platform's screen is 800 x 600 unless a configuration file says otherwise.
std::filesystem::path WriteScreenConfig() {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("cwm-bench-screen-" + std::to_string(getpid()) + ".json");
    std::ofstream(path) << R"({"screens":[{"name":"bench","x":0,"y":0,"width":1280,"height":1024,)"
                           R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
    return path;
}

void ReportList(QToolButton* button) {
    const auto t0 = std::chrono::steady_clock::now();
    QTimer::singleShot(0, [t0] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) {
            std::printf("  the box did not open\n");
            return;
        }
        box->repaint();
        const double openMs = Ms(std::chrono::steady_clock::now() - t0);
        const QRect screen = box->screen()->availableGeometry();
        const QRect frame = box->frameGeometry();
        bool okOnScreen = false;
        for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) {
            if (b->text().remove(QLatin1Char('&')) != QLatin1String("OK") || !b->isVisible()) continue;
            okOnScreen = screen.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()));
        }
        std::printf("  box opened after %8.0f ms   box %dx%d on a screen of %dx%d   OK button on screen: %s   peak %6.0f MB\n",
                    openMs, frame.width(), frame.height(), screen.width(), screen.height(), okOnScreen ? "yes" : "NO",
                    PeakMemoryMb());
        QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
    });
    button->click();
}

void Run(const Case& c, const std::filesystem::path& screenConfig) {
    const std::string message = c.message();
    const std::filesystem::path path = WriteBenchMessage(c.name, message);
    std::filesystem::path bccPath = path;
    bccPath.replace_extension(".bcc");
    size_t inputBytes = message.size();
    if (c.bcc) {
        const std::string bcc = c.bcc();
        inputBytes += bcc.size();
        std::ofstream(bccPath, std::ios::binary).write(bcc.data(), static_cast<std::streamsize>(bcc.size()));
    }
    const double inputMb = static_cast<double>(inputBytes) / (1024.0 * 1024.0);
    std::printf("%-12s %6.1f MB  %s\n", c.name, inputMb, c.what);
    std::fflush(stdout);
    const std::string platform = "offscreen:configfile=" + screenConfig.string();
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    RunCaseInChild(0, nullptr, [&] {
        TfrmEmailView view;
        const OpenFigures open = OpenUntilIdle(view, path.string());
        const double peak = PeakMemoryMb();
        auto* label = view.findChild<QLabel*>(QString::fromLatin1(c.row));
        auto* button = c.button ? view.findChild<QToolButton*>(QString::fromLatin1(c.button)) : nullptr;
        std::printf("  first paint %8.0f ms   idle after %8.0f ms   peak %6.0f MB (6 x input + 30 MB: %4.0f MB)   %s %d px wide%s\n",
                    open.firstPaintMs, open.idleMs, peak, 6 * inputMb + 30, c.row, label ? label->width() : -1,
                    !c.button ? "" : (button && !button->isHidden() ? ", show-list button shown" : ", NO show-list button"));
        // A hidden button is clicked all the same, so that the box is measured even when the
        // row failed to offer it.
        if (c.openList && button) ReportList(button);
    }, CaseSeconds());
    std::filesystem::remove(path);
    std::filesystem::remove(bccPath);
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("Message window with very long header rows, offscreen (each case in its own process)\n");
    const std::filesystem::path screenConfig = WriteScreenConfig();
    for (const Case& c : Cases()) {
        bool wanted = argc < 2;
        for (int i = 1; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], c.name) == 0;
        if (wanted) Run(c, screenConfig);
    }
    std::filesystem::remove(screenConfig);
    return 0;
}
