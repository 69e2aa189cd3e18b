#include "viewer/common/offthread.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// The window's thread keeps handling its events (here: a timer's) while the work runs on
// another thread, and goes on once the work is done.
TEST(RunWhileAnswering, TheWorkRunsOffThisThreadWhileItsTimersFire) {
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    std::atomic<bool> elsewhere{false};
    bool done = false;
    RunWhileAnswering([&] {
        elsewhere = QThread::currentThread() != QApplication::instance()->thread();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        done = true;
    });
    EXPECT_TRUE(done);
    EXPECT_TRUE(elsewhere);
    EXPECT_GE(ticks, 5);
}

TEST(RunWhileAnswering, PassesTheWorksExceptionOn) {
    EXPECT_THROW(RunWhileAnswering([] { throw std::runtime_error("failed"); }), std::runtime_error);
    // From another thread than the application's the work runs right there.
    std::thread other([] {
        std::thread::id ran;
        RunWhileAnswering([&] { ran = std::this_thread::get_id(); });
        EXPECT_EQ(ran, std::this_thread::get_id());
    });
    other.join();
}

}  // namespace
