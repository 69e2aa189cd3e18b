// What the message-window benchmarks share: an offscreen platform, the message written to
// a temporary file for the window to load, times in milliseconds, and the figures of one
// case measured in a process of its own.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <functional>
#include <string>

#include "viewer/allocation.h"
#include "viewer/emailview.h"
#include "viewer/splashform.h"

#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextDocument>

#include <sys/wait.h>
#include <unistd.h>

// Call before the QApplication exists.
inline void UseOffscreenPlatform() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

inline double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Writes the message under a name of this process in the temporary folder; the caller removes it.
inline std::filesystem::path WriteBenchMessage(const std::string& tag, const std::string& message) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("cwm-bench-" + tag + "-" + std::to_string(getpid()) + ".cwm");
    std::ofstream(path, std::ios::binary).write(message.data(), static_cast<std::streamsize>(message.size()));
    return path;
}

// The process's peak resident memory so far (VmHWM), in megabytes.
inline double PeakMemoryMb() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
    std::fclose(f);
    return kb / 1024.0;
}

inline double ProcessCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Runs the event loop until the process (all its threads) has used less than a tenth of
// the CPU for 300 ms, or maxMs have passed. Returns the time until that quiet spell began;
// longestStallMs receives the longest time the event loop was kept from a 5 ms timer
// meanwhile, which is how long a click would have waited at worst.
inline double RunUntilIdle(double& longestStallMs, double maxMs = 120000) {
    QElapsedTimer total;
    total.start();
    QEventLoop loop;
    double quietSince = 0;
    double cpuAtQuiet = ProcessCpuMs();
    double lastTick = 0;
    double result = -1;
    longestStallMs = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double now = total.nsecsElapsed() / 1e6;
        longestStallMs = std::max(longestStallMs, now - lastTick - 5);
        lastTick = now;
        const double cpu = ProcessCpuMs();
        if (cpu - cpuAtQuiet > (now - quietSince) / 10 + 5) {
            quietSince = now;
            cpuAtQuiet = cpu;
        } else if (now - quietSince >= 300) {
            result = quietSince;
            loop.quit();
        } else if (now >= maxMs) {
            result = now;
            loop.quit();
        }
    });
    ticker.start(5);
    loop.exec();
    return result;
}

// Runs one case in a child process of its own, so that its peak memory is its own figure;
// the child makes the QApplication. Call from a main that has made none. False when the
// child failed, crashed or did not finish within timeoutSeconds.
inline bool RunCaseInChild(int argc, char** argv, const std::function<void()>& body, unsigned timeoutSeconds = 120) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        alarm(timeoutSeconds);
        GiveBigBlocksBackPromptly();  // as the program's main does
        UseOffscreenPlatform();
        QApplication app(argc, argv);
        body();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
        std::printf("  (did not finish within %u s)\n", timeoutSeconds);
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("  (case failed: status %d)\n", status);
        return false;
    }
    return true;
}

// What opening a message in the window took.
struct OpenFigures {
    double firstPaintMs = 0;  // from the start of loading to the window's first paint
    double idleMs = 0;        // from the start of loading until the process was idle
    double longestStallMs = 0;
};

// Loads the message into the view, shows and paints it, then runs the event loop until the
// process is idle (see RunUntilIdle).
inline OpenFigures OpenUntilIdle(TfrmEmailView& view, const std::string& path) {
    OpenFigures figures;
    const auto t0 = std::chrono::steady_clock::now();
    view.LoadMessageFile(path);
    view.show();
    QApplication::processEvents();
    view.repaint();
    figures.firstPaintMs = Ms(std::chrono::steady_clock::now() - t0);
    figures.idleMs = RunUntilIdle(figures.longestStallMs) + figures.firstPaintMs;
    return figures;
}

// The time limit of one case: BENCH_CASE_SECONDS, else 300 s.
inline unsigned CaseSeconds() {
    const char* limit = std::getenv("BENCH_CASE_SECONDS");
    return limit ? static_cast<unsigned>(std::atoi(limit)) : 300;
}

// What running the program on a message looked like from its window's thread.
struct ProgramFigures {
    double longestStallMs = 0;  // the longest the event loop was kept from a 5 ms timer, splash included
    double windowShownMs = -1;  // from the splash's show to the message window on screen
    double bodyShownMs = -1;    // ... to the first text of the body on the page shown
    double wholeBodyMs = -1;    // ... to the whole body in the page (nothing left loading)
    double endMs = -1;          // from closing the window to the end of the event loop
    double peakMb = 0;          // the process's peak resident memory
    bool closed = false;        // the window was closed after the body was in (not at the time limit)
};

// Runs the program's splash on the message file, as main does, with a 5 ms timer on the
// window's thread that records the longest gap between its turns from the splash's show
// on. The message window is closed (as its close box does) 300 ms after the whole body is
// in and no remote picture is on its way, or after maxMs; beforeClose (when given) sees the
// window just before. Call once per process (after RunCaseInChild made the QApplication).
inline ProgramFigures RunProgramOn(const std::string& path, double maxMs = 60000,
                                   const std::function<void(TfrmEmailView&)>& beforeClose = {}) {
    ProgramFigures figures;
    QElapsedTimer clock;
    QEventLoop loop;
    double lastTick = 0;
    double closedAt = -1;
    double settledSince = -1;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    TForm1 splash({"cwmviewer", path}, [&] { loop.quit(); });
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e6;
        figures.longestStallMs = std::max(figures.longestStallMs, now - lastTick - 5);
        lastTick = now;
        auto* view = splash.findChild<TfrmEmailView*>();
        if (!view || closedAt >= 0) return;
        if (figures.windowShownMs < 0 && view->isVisible()) figures.windowShownMs = now;
        if (figures.windowShownMs < 0) return;
        auto* notebook = view->findChild<QStackedWidget*>(QStringLiteral("Notebook1"));
        QWidget* page = notebook ? notebook->currentWidget() : nullptr;
        QTextDocument* doc = nullptr;
        if (auto* memo = page ? page->findChild<QPlainTextEdit*>() : nullptr) doc = memo->document();
        if (auto* rich = page ? page->findChild<QTextBrowser*>() : nullptr) doc = rich->document();
        if (figures.bodyShownMs < 0 && doc && doc->characterCount() > 1) figures.bodyShownMs = now;
        const bool settled = figures.bodyShownMs >= 0 && !view->BodyLoading() && !view->RemotePicturesBusy();
        if (settled && figures.wholeBodyMs < 0) figures.wholeBodyMs = now;
        settledSince = settled ? (settledSince < 0 ? now : settledSince) : -1;
        if ((settled && now - settledSince >= 300) || now >= maxMs) {
            figures.closed = settled;
            figures.peakMb = PeakMemoryMb();
            if (beforeClose) beforeClose(*view);
            closedAt = clock.nsecsElapsed() / 1e6;
            view->reject();
        }
    });
    clock.start();
    ticker.start(5);
    splash.show();
    loop.exec();
    figures.endMs = closedAt >= 0 ? clock.nsecsElapsed() / 1e6 - closedAt : -1;
    if (figures.peakMb == 0) figures.peakMb = PeakMemoryMb();
    return figures;
}

// One line of ProgramFigures against the rule every message up to 50 MB keeps: the window
// answers within 100 ms, the body shows within 2 s, the peak stays within 6 x file + 150 MB.
inline void PrintProgramFigures(const ProgramFigures& f, double fileMb) {
    const double bound = 6 * fileMb + 150;
    const bool kept = f.closed && f.longestStallMs <= 100 && f.bodyShownMs >= 0 && f.bodyShownMs <= 2000 &&
                      f.peakMb <= bound;
    std::printf("  longest stall %7.0f ms   window %7.0f ms   body shown %7.0f ms   whole %7.0f ms"
                "   end %5.0f ms   peak %6.0f MB (bound %5.0f)   %s\n",
                f.longestStallMs, f.windowShownMs, f.bodyShownMs, f.wholeBodyMs, f.endMs, f.peakMb, bound,
                kept ? "kept" : "BROKEN");
}
