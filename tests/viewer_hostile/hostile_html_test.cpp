// Each hostile HTML body opens its window, in a test process of its own (ctest runs one
// per body, with a time-out as the guard against a hang inside Qt): the whole body is in,
// its last paragraph shown, and the window goes on answering events.
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

#include "tests/viewer/emailview_test_support.h"
#include "tests/viewer_hostile/hostile_html.h"
#include "viewer/bodydisplay/richtextview.h"

// Test names show the body's name, not its bytes.
void PrintTo(const HostileHtml& body, std::ostream* out) { *out << body.name; }

namespace {

class HostileHtmlOpens : public ::testing::TestWithParam<HostileHtml> {};

TEST_P(HostileHtmlOpens, ShowsTheWholeBodyAndAnswers) {
    MessageFolder folder;
    auto view = LoadedView(folder, GetParam().message);
    view->show();
    QApplication::processEvents();
    while (view->BodyLoading()) QApplication::processEvents();
    view->repaint();

    bool answered = false;
    QTimer::singleShot(0, view.get(), [&answered] { answered = true; });
    QApplication::processEvents();
    EXPECT_TRUE(answered);
    const std::string text = FindIn<RichTextView>(*view, "wpEdPreview")->PlainText();
    EXPECT_NE(text.find(kHostileEnd), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Bodies, HostileHtmlOpens, ::testing::ValuesIn(HostileHtmlCases()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Sums, HostileHtmlOpens, ::testing::ValuesIn(HostileSumCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
