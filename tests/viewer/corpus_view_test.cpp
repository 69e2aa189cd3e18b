// Every message of the shared corpus in the message window: it loads and draws, or its load
// fails with an error the caller can show; the second load after "Load Images" too.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "emailview_test_support.h"
#include "viewer/httpclient.h"

namespace fs = std::filesystem;

namespace {

// Counts fetches and fails each one, so nothing leaves the machine.
class RefusingHttpClient : public HttpClient {
public:
    explicit RefusingHttpClient(int& requests) : requests_(requests) {}
    std::string Get(const std::string& url) override {
        ++requests_;
        throw EHttpError("refused: " + url);
    }

private:
    int& requests_;
};

}  // namespace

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
        int requests = 0;
        TfrmEmailView view;
        view.SetHttpClient(std::make_unique<RefusingHttpClient>(requests));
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
        // Each remote reference was tried once and reported once.
        EXPECT_EQ(ui.dialogs.boxes.size(), static_cast<size_t>(requests));
    }
    RecordProperty("shown", shown);
    RecordProperty("failed", failed);
    EXPECT_GE(shown + failed, 100);
    EXPECT_GT(shown, failed);
}
