// Every message of the shared corpus in the message window: it loads and draws, or its load
// fails with an error the caller can show; the second load after "Load Images" too.
#include <QCoreApplication>
#include <QEventLoop>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "emailview_test_support.h"
#include "viewer/httpclient.h"

namespace fs = std::filesystem;

TEST(CorpusInWindow, EveryMessageIsShownOrFailsWithAnError) {
    const fs::path root = CWM_CORPUS_DIR;
    ASSERT_TRUE(fs::is_directory(root)) << root;
    int shown = 0, failed = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        if (name == "SOURCES.md" || name.front() == '.') continue;
        SCOPED_TRACE(entry.path().string());
        FakeUi ui;
        // Counts fetches and fails each one, so nothing leaves the machine.
        int requests = 0;
        TfrmEmailView view;
        view.SetHttpFetcher(std::make_unique<FunctionFetcher>([&requests](const std::string& url) -> std::string {
            ++requests;
            throw EHttpError("refused: " + url);
        }));
        try {
            view.LoadMessageFile(entry.path().string());
        } catch (const std::exception& e) {
            EXPECT_STRNE(e.what(), "");  // the text of the error box
            ++failed;
            continue;
        }
        ++shown;
        EXPECT_FALSE(view.grab().isNull());
        EXPECT_EQ(requests, 0);  // nothing is fetched before "Load Images"
        EXPECT_TRUE(ui.dialogs.boxes.empty());
        view.lnkLoadImagesClick();
        EXPECT_FALSE(view.grab().isNull());
        while (view.RemotePicturesBusy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Each remote address was tried once, and all failures were reported in one box.
        EXPECT_EQ(ui.dialogs.boxes.size(), requests > 0 ? 1u : 0u);
    }
    RecordProperty("shown", shown);
    RecordProperty("failed", failed);
    EXPECT_GE(shown + failed, 100);
    EXPECT_GT(shown, failed);
}
