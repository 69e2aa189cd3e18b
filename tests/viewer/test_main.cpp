// The viewer tests run headless: Qt's offscreen platform unless a platform is set, and a
// private runtime folder, both before the application object exists (gtest discovery runs
// this binary at build time, outside ctest's environment).
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <cstdio>
#include <unistd.h>

#include "viewer/bodydisplay/htmlreader.h"
#include "viewer/common/dialogs.h"

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string runtimeDir;
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        char pattern[] = "/tmp/cwm-viewer-tests-XXXXXX";  // mkdtemp makes it 0700
        if (mkdtemp(pattern)) {
            runtimeDir = pattern;
            setenv("XDG_RUNTIME_DIR", pattern, 1);
        }
    }
    // Dates and times are shown in the locale's formats; the tests pin the locale.
    setenv("LC_ALL", "en_US.UTF-8", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    setenv("TZ", "UTC", 1);
    tzset();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (!runtimeDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(runtimeDir, ignored);
    }
    // A reading given up for a simpler form of a body may still be inside Qt (as in the
    // program, which ends the same way): Qt must not be torn down under it. Readings that
    // end soon end first; what they last reported goes to nobody.
    QElapsedTimer waited;
    waited.start();
    while (HtmlReader::RunningThreads() > 0 && waited.elapsed() < 3000) QThread::msleep(10);
    if (HtmlReader::RunningThreads() > 0) {
        std::fflush(nullptr);
        _exit(result);
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
