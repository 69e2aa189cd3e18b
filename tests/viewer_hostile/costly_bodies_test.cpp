// Each costly body opens its window in a test process of its own (ctest runs one per body,
// with a time-out as the guard against a hang): the window's thread goes on turning its
// event loop while the message loads and while Qt reads the body, and the body shows, as
// written or in a simpler form with its note, with its last words.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "tests/viewer/emailview_test_support.h"
#include "tests/viewer_hostile/costly_bodies.h"
#include "viewer/bodydisplay/richtextview.h"

// Test names show the body's name.
void PrintTo(const CostlyBody& body, std::ostream* out) { *out << body.name; }

namespace {

class CostlyBodyOpens : public ::testing::TestWithParam<CostlyBody> {};

TEST_P(CostlyBodyOpens, TheWindowAnswersWhileItLoadsAndShowsTheLastWords) {
    MessageFolder folder;
    const std::string path = folder.Write("m.cwm", GetParam().message());
    // The longest the event loop waited between two turns of a 5 ms timer. (Far more than
    // the window may take; only a window that waits on Qt's reading exceeds it.)
    QElapsedTimer clock;
    double last = 0;
    double longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e6;
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    ticker.start(5);
    TfrmEmailView view;
    view.LoadMessageFile(path);
    view.show();
    while (view.BodyLoading()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
    EXPECT_LT(longest, 1000);

    auto* rich = FindIn<RichTextView>(view, "wpEdPreview");
    EXPECT_EQ(rich->Note().isEmpty(), rich->ShownForm() == RichTextView::Form::kAsWritten);
    const std::string text = rich->PlainText();
    EXPECT_NE(text.find(kHostileEnd), std::string::npos);
    view.hide();
}

INSTANTIATE_TEST_SUITE_P(Bodies, CostlyBodyOpens, ::testing::ValuesIn(CostlyBodyCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
