// Every message of the shared corpus in the message window: it loads and draws, or its load
// fails with an error the caller can show; the second load after "Load Images" too. Every
// part it lists is saved with the bytes Python's email package decodes.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <vector>
#include <stdexcept>
#include <string>

#include "emailview_test_support.h"
#include "mime/mimemess.h"
#include "mime/mimepart.h"
#include "mime/partwalk.h"
#include "viewer/pictures/httpclient.h"

#include "test_files.h"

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

// The parts whose lines past the library's limits the list holds as "Rest of message.txt"
// (item kind 3, the part in the next role).
std::set<const mime::TMimePart*> RestParts(TfrmEmailView& view) {
    std::set<const mime::TMimePart*> parts;
    const auto* list = FindIn<QTreeWidget>(view, "RzListView1");
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toInt() != 3) continue;
        parts.insert(reinterpret_cast<const mime::TMimePart*>(item->data(0, Qt::UserRole + 1).value<quintptr>()));
    }
    return parts;
}

// Data that the reader cannot reach: leaves not shown, not listed, not inside a listed
// part, and not another form of the body's text (plain, HTML, enriched) in its
// multipart/alternative; and lines past a limit of the library outside a listed part that
// are not listed as the rest of the message.
void CollectUnreachable(const mime::TMimePart& part, const std::set<const mime::TMimePart*>& listed,
                        const std::set<const mime::TMimePart*>& rests, const mime::TMimePart* body,
                        const mime::TMimePart* bodyAlternative, bool insideAlternative,
                        std::vector<const mime::TMimePart*>& unreachable) {
    if (listed.contains(&part) && part.PrimaryCode() == mime::MP_MESSAGE) return;
    insideAlternative = insideAlternative || &part == bodyAlternative;
    const std::string type = TfrmEmailView::PartContentType(&part);
    const bool formOfText = type == "text/plain" || type == "text/html" || type == "text/enriched" || type == "text/richtext";
    if (part.PrimaryCode() == mime::MP_MULTIPART && part.UnsplitBy() != mime::TSplitLimit::None) {
        if (!rests.contains(&part)) unreachable.push_back(&part);
    } else if (part.PartCount() == 0 && HasText(part) && &part != body && !listed.contains(&part) &&
               !(insideAlternative && formOfText)) {
        unreachable.push_back(&part);
    }
    for (int i = 0; i < part.PartCount(); ++i)
        CollectUnreachable(*part.PartAt(i), listed, rests, body, bodyAlternative, insideAlternative, unreachable);
}

// Python's email package on the corpus (tests/mime/corpus_python_decode.py): for each
// message, by its path relative to the corpus, get_payload(decode=True) of each leaf in
// document order. Empty when Python cannot be run.
std::map<std::string, std::vector<std::string>> PythonLeaves() {
    QTemporaryDir out;
    const std::string command = "python3 \"" CWM_SOURCE_DIR "/tests/mime/corpus_python_decode.py\" \"" +
                                CorpusRoot().string() + "\" \"" + out.path().toStdString() + "\"";
    std::map<std::string, std::vector<std::string>> leaves;
    if (!out.isValid() || std::system(command.c_str()) != 0) return leaves;
    const fs::path folder = out.path().toStdString();
    std::istringstream manifest(ReadFile(folder / "manifest.tsv"));
    for (std::string line; std::getline(manifest, line);) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
        if (fields.size() == 5) leaves[fields[0]].push_back(ReadFile(folder / fields[4]));
    }
    return leaves;
}

// The leaves of a part tree in document order.
std::vector<const mime::TMimePart*> Leaves(const mime::TMimePart& root) {
    std::vector<const mime::TMimePart*> leaves;
    for (const mime::TMimePart& part : mime::WalkParts(root))
        if (part.PartCount() == 0) leaves.push_back(&part);
    return leaves;
}

// The library's own transfer decoding of each leaf of the message, without charset
// conversion, in document order.
std::vector<std::string> LibraryLeaves(const fs::path& path) {
    mime::TMimeMess message;
    message.Lines().SetText(ReadFile(path), mime::TLineList::NulByte::IsData);
    message.ParseMessage();
    std::vector<std::string> decoded;
    for (mime::TMimePart& part : mime::WalkParts(message.MessagePart())) {
        if (part.PartCount() != 0) continue;
        part.SetConvertCharset(false);
        part.UnpackBody();
        decoded.push_back(part.DecodedLines().Data());
    }
    return decoded;
}

}  // namespace

// What "Save As" writes for every listed part that is a leaf is what Python decodes for it,
// text parts too. Where the library's own decoding of a leaf differs from Python's (a tree
// read otherwise, a multipart without delimiter lines, a malformed encoding), the library's
// corpus test judges the difference, with its reasons; such leaves are left out here.
TEST(CorpusInWindow, SaveWritesWhatPythonDecodes) {
    ASSERT_TRUE(fs::is_directory(CorpusRoot())) << CorpusRoot();
    const std::map<std::string, std::vector<std::string>> python = PythonLeaves();
    ASSERT_FALSE(python.empty()) << "python3 with its email package is needed (scripts/setup.sh installs it)";
    size_t compared = 0, comparedText = 0, leftToTheLibrary = 0;
    QTemporaryDir out;
    const std::string target = out.filePath(QStringLiteral("saved.bin")).toStdString();
    for (const fs::path& path : CorpusMessages()) {
        const std::string name = fs::relative(path, CorpusRoot()).string();
        SCOPED_TRACE(name);
        FakeUi ui;
        TfrmEmailView view;
        try {
            view.LoadMessageFile(path.string());
        } catch (const std::exception&) {
            continue;  // the test below covers failures
        }
        const auto found = python.find(name);
        if (found == python.end()) continue;
        const std::vector<std::string>& theirs = found->second;
        const std::vector<std::string> library = LibraryLeaves(path);
        const std::vector<const mime::TMimePart*> leaves = Leaves(view.Message()->MessagePart());
        if (leaves.size() != theirs.size() || library.size() != theirs.size()) continue;  // a tree read otherwise

        const std::vector<const mime::TMimePart*> listed = EmailViewTestAccess::ListedParts(view);
        auto* list = FindIn<QTreeWidget>(view, "RzListView1");
        for (size_t row = 0; row < listed.size(); ++row) {
            const auto leaf = std::find(leaves.begin(), leaves.end(), listed[row]);
            if (leaf == leaves.end()) continue;  // a message part: its inner leaves are compared
            const size_t number = static_cast<size_t>(leaf - leaves.begin());
            if (library[number] != theirs[number]) {
                ++leftToTheLibrary;
                continue;
            }
            fs::remove(target);
            list->setCurrentItem(list->topLevelItem(static_cast<int>(row)));
            ui.dialogs.saveAnswers.push_back(target);
            EXPECT_NO_THROW(view.Save1Click());
            const std::string saved = ReadFile(target);
            EXPECT_TRUE(saved == theirs[number]) << "leaf " << number << " (" << TfrmEmailView::PartContentType(*leaf)
                                                 << "): saved " << saved.size() << " bytes, Python's "
                                                 << theirs[number].size();
            ++compared;
            if ((*leaf)->PrimaryCode() == mime::MP_TEXT) ++comparedText;
        }
    }
    RecordProperty("compared", static_cast<int>(compared));
    RecordProperty("comparedText", static_cast<int>(comparedText));
    RecordProperty("leftToTheLibrary", static_cast<int>(leftToTheLibrary));
    EXPECT_GE(compared, 50u);
    EXPECT_GE(comparedText, 15u);
}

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
        CollectUnreachable(message, listed, RestParts(view), body, AlternativeAbove(message, body), false, unreachable);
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
