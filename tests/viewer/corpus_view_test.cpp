// Every message of the shared corpus in the message window: it loads and draws, or its load
// fails with an error the caller can show; the second load after "Load Images" too.
#include <QCoreApplication>
#include <QEventLoop>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>
#include <stdexcept>
#include <string>

#include "emailview_test_support.h"
#include "mime/mimemess.h"
#include "mime/mimepart.h"
#include "viewer/pictures/httpclient.h"

namespace fs = std::filesystem;

namespace {

// The shared corpus; CWM_CORPUS_DIR in the environment names another copy of it (a build
// outside the usual tree).
fs::path CorpusRoot() {
    if (const char* dir = std::getenv("CWM_CORPUS_DIR"); dir && *dir) return dir;
    return CWM_CORPUS_DIR;
}

// Every message file of the corpus.
std::vector<fs::path> CorpusMessages() {
    std::vector<fs::path> messages;
    const fs::path root = CorpusRoot();
    if (!fs::is_directory(root)) return messages;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        if (name == "SOURCES.md" || name.front() == '.') continue;
        messages.push_back(entry.path());
    }
    return messages;
}

bool HasText(const mime::TMimePart& part) {
    for (std::string_view line : part.PartBody())
        if (line.find_first_not_of(" \t\r\n") != std::string_view::npos) return true;
    return false;
}

// The nearest multipart/alternative above target on the way down from part, or null.
const mime::TMimePart* AlternativeAbove(const mime::TMimePart& part, const mime::TMimePart* target,
                                        const mime::TMimePart* alternative = nullptr) {
    for (int i = 0; i < part.PartCount(); ++i) {
        const mime::TMimePart* nested = part.PartAt(i);
        const mime::TMimePart* above =
            TfrmEmailView::PartContentType(&part) == "multipart/alternative" ? &part : alternative;
        if (nested == target) return above;
        if (const mime::TMimePart* found = AlternativeAbove(*nested, target, above)) return found;
    }
    return nullptr;
}

// Leaves with data that the reader cannot reach: not shown, not listed, not inside a listed
// part, and not another form of the body's text (plain, HTML, enriched) in its
// multipart/alternative.
void CollectUnreachable(const mime::TMimePart& part, const std::set<const mime::TMimePart*>& listed,
                        const mime::TMimePart* body, const mime::TMimePart* bodyAlternative, bool insideAlternative,
                        std::vector<const mime::TMimePart*>& unreachable) {
    if (listed.contains(&part) && part.PrimaryCode() == mime::MP_MESSAGE) return;
    insideAlternative = insideAlternative || &part == bodyAlternative;
    const std::string type = TfrmEmailView::PartContentType(&part);
    const bool formOfText = type == "text/plain" || type == "text/html" || type == "text/enriched" || type == "text/richtext";
    if (part.PartCount() == 0 && HasText(part) && &part != body && !listed.contains(&part) &&
        !(insideAlternative && formOfText))
        unreachable.push_back(&part);
    for (int i = 0; i < part.PartCount(); ++i)
        CollectUnreachable(*part.PartAt(i), listed, body, bodyAlternative, insideAlternative, unreachable);
}

}  // namespace

TEST(CorpusInWindow, EveryLeafWithDataIsShownOrListed) {
    ASSERT_TRUE(fs::is_directory(CorpusRoot())) << CorpusRoot();
    int messages = 0;
    for (const fs::path& path : CorpusMessages()) {
        SCOPED_TRACE(path.string());
        FakeUi ui;
        TfrmEmailView view;
        try {
            view.LoadMessageFile(path.string());
        } catch (const std::exception&) {
            continue;  // the other test covers failures
        }
        ++messages;
        const std::vector<const mime::TMimePart*> items = EmailViewTestAccess::ListedParts(view);
        const std::set<const mime::TMimePart*> listed(items.begin(), items.end());
        const mime::TMimePart& message = view.Message()->MessagePart();
        const mime::TMimePart* body = EmailViewTestAccess::BodyPart(view);
        std::vector<const mime::TMimePart*> unreachable;
        CollectUnreachable(message, listed, body, AlternativeAbove(message, body), false, unreachable);
        for (const mime::TMimePart* part : unreachable)
            ADD_FAILURE() << "not reachable: a part of type " << TfrmEmailView::PartContentType(part);
    }
    EXPECT_GE(messages, 100);
}

TEST(CorpusInWindow, EveryMessageIsShownOrFailsWithAnError) {
    ASSERT_TRUE(fs::is_directory(CorpusRoot())) << CorpusRoot();
    int shown = 0, failed = 0;
    for (const fs::path& path : CorpusMessages()) {
        SCOPED_TRACE(path.string());
        FakeUi ui;
        // Counts fetches and fails each one, so nothing leaves the machine.
        int requests = 0;
        TfrmEmailView view;
        view.SetHttpFetcher(std::make_unique<FunctionFetcher>([&requests](const std::string& url) -> std::string {
            ++requests;
            throw EHttpError("refused: " + url);
        }));
        try {
            view.LoadMessageFile(path.string());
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
