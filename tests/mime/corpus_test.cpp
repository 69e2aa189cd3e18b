// Every real message of the shared corpus parses and decodes completely, and
// every leaf part decodes to the bytes that Python's email package decodes.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mime/mimemess.h"
#include "mime/partwalk.h"

using namespace mime;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The corpus files in a fixed order, as paths relative to the corpus.
std::vector<std::string> CorpusMessages() {
    std::vector<std::string> files;
    const fs::path root = CWM_CORPUS_DIR;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        if (name == "SOURCES.md" || name.front() == '.') continue;
        files.push_back(fs::relative(entry.path(), root).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The leaves of a parsed message in depth-first order, each decoded without
// charset conversion.
std::vector<std::string> DecodedLeaves(TMimePart& root) {
    std::vector<std::string> leaves;
    for (TMimePart& part : WalkParts(root)) {
        if (part.PartCount() > 0) continue;
        part.SetConvertCharset(false);
        part.UnpackBody();
        leaves.push_back(part.DecodedLines().Data());
    }
    return leaves;
}

struct TPythonLeaf {
    std::string type;
    std::string encoding;
    std::string bytes;
};

// Runs the Python decoder over the corpus: for each message, its leaves.
std::map<std::string, std::vector<TPythonLeaf>> PythonLeaves() {
    char dirTemplate[] = "/tmp/cwm-corpus-python.XXXXXX";
    if (!mkdtemp(dirTemplate)) return {};
    const fs::path out = dirTemplate;
    const std::string command = "python3 \"" CWM_SOURCE_DIR "/tests/mime/corpus_python_decode.py\" \"" CWM_CORPUS_DIR
                                "\" \"" + out.string() + "\"";
    std::map<std::string, std::vector<TPythonLeaf>> leaves;
    if (std::system(command.c_str()) == 0) {
        std::istringstream manifest(ReadFile(out / "manifest.tsv"));
        std::string line;
        while (std::getline(manifest, line)) {
            std::vector<std::string> fields;
            std::istringstream row(line);
            for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
            if (fields.size() != 5) continue;
            leaves[fields[0]].push_back({fields[2], fields[3], ReadFile(out / fields[4])});
        }
    }
    fs::remove_all(out);
    return leaves;
}

// Messages where Python's email package reads otherwise than this library
// does on purpose, by message and leaf (-1: the tree itself), with the reason.
struct TPythonDiffers {
    const char* message;
    int leaf;
    const char* reason;
};

// A blank before a field's colon is obsolete syntax, and an 8-bit byte in a
// field name (a byte-order mark before the first field) is broken, but either
// line is still read as a header field; Python ends the header block before it.
constexpr const char* kHeaderBlock = "a broken field name does not end the header";
// Of two Content-Type lines the last one counts; Python takes the first.
constexpr const char* kLastContentType = "the last Content-Type line counts";
// A boundary parameter folded over two lines is unfolded (RFC 5322 2.2.3);
// Python keeps the line break in the boundary and finds no delimiter line.
constexpr const char* kFoldedBoundary = "Python wrong: keeps the fold inside the boundary";
// A multipart body without a delimiter line stays the preamble, with one
// empty nested part; Python makes the multipart a leaf holding its body.
constexpr const char* kNoDelimiter = "multipart without delimiter line";
// A line that begins with the delimiter ends a part, and the boundary is
// compared without trailing blanks; Python wants the whole line to match.
constexpr const char* kDelimiterPrefix = "a line that begins with the delimiter is one";
// Two delimiter lines in a row enclose an empty part (RFC 2046 5.1.1);
// Python makes no part there.
constexpr const char* kEmptyPart = "Python wrong: drops the empty part between two delimiter lines";
// A part that the end of the file ends keeps the line end it has there;
// Python drops it when the multipart is not closed.
constexpr const char* kEndOfFile = "Python wrong: drops the last line end before the end of the file";
// "Content-Transfer-Encoding: base64 " with a trailing blank is base64;
// Python compares the value with its blank and returns the encoded text.
constexpr const char* kEncodingBlank = "Python wrong: a trailing blank hides the transfer encoding";
// A message/delivery-status body is one nested message here; Python splits
// it into one leaf per header block.
constexpr const char* kDeliveryStatus = "message/delivery-status is one nested message";

const TPythonDiffers kPythonDiffers[] = {
    {"mime4j/testmsgs/obsolete.msg", 0, kHeaderBlock},
    {"mimekit/messages/feedback-report.txt", -1, kHeaderBlock},
    {"mime-tools/multi-bad.msg", 0, kLastContentType},
    {"mime-tools/multi-simple.msg", -1, kFoldedBoundary},
    {"mime-tools/multi-badnames.msg", -1, kFoldedBoundary},
    {"mime-tools/multi-clen.msg", -1, kFoldedBoundary},
    {"mime-tools/multi-digest.msg", -1, kFoldedBoundary},
    {"mime-tools/badbound.msg", 0, kFoldedBoundary},
    {"mime4j/testmsgs/missing-boundary.msg", 0, kNoDelimiter},
    {"mime4j/testmsgs/missing-inner-boundary.msg", 1, kNoDelimiter},
    {"mime4j/testmsgs/missing-inner-start-boundary.msg", 1, kNoDelimiter},
    {"mime4j/testmsgs/multipartnopart.msg", 0, kNoDelimiter},
    {"mimekit/messages/empty-multipart.txt", 0, kNoDelimiter},
    {"mime4j/testmsgs/boundary-name-clash.msg", -1, kDelimiterPrefix},
    {"mime4j/testmsgs/ending-boundaries.msg", 0, kDelimiterPrefix},
    {"mime4j/testmsgs/very-long-boundary.msg", -1, kDelimiterPrefix},
    {"mime4j/testmsgs/very-very-long-boundary.msg", -1, kDelimiterPrefix},
    {"mime4j/testmsgs/weird-boundary.msg", -1, kDelimiterPrefix},
    {"mime-tools/2002_06_12_doublebound.msg", -1, kEmptyPart},
    {"mime-tools/double-bound.msg", -1, kEmptyPart},
    {"mime4j/testmsgs/multipartemptypart.msg", 0, kEmptyPart},
    {"mime-tools/jt-0498.msg", 1, kEndOfFile},
    {"mimekit/dkim/multipart-no-end-boundary.msg", 1, kEndOfFile},
    {"mime-tools/twopart.msg", 1, kEncodingBlank},
    {"mimekit/messages/bounce.txt", -1, kDeliveryStatus},
    {"mimekit/messages/delivery-status.txt", -1, kDeliveryStatus},
    {"mimekit/messages/delivery-status2.txt", -1, kDeliveryStatus},
    {"mimekit/messages/delivery-status-multiple-blank-lines.txt", -1, kDeliveryStatus},
    {"mimekit/messages/delivery-status-no-blank-line.txt", -1, kDeliveryStatus},
};

}  // namespace

TEST(Corpus, EveryLeafDecodesToWhatPythonDecodes) {
    const std::map<std::string, std::vector<TPythonLeaf>> python = PythonLeaves();
    ASSERT_FALSE(python.empty()) << "python3 with its email package is needed (scripts/setup.sh installs it)";
    std::set<std::pair<std::string, int>> excused;
    for (const TPythonDiffers& d : kPythonDiffers) excused.insert({d.message, d.leaf});
    std::size_t compared = 0;
    for (const std::string& name : CorpusMessages()) {
        SCOPED_TRACE(name);
        TMimeMess message;
        message.Lines().SetText(ReadFile(fs::path(CWM_CORPUS_DIR) / name), TLineList::NulByte::IsData);
        message.ParseMessage();
        const std::vector<std::string> ours = DecodedLeaves(message.MessagePart());
        const auto found = python.find(name);
        const std::vector<TPythonLeaf> none;
        const std::vector<TPythonLeaf>& theirs = found == python.end() ? none : found->second;
        if (ours.size() != theirs.size()) {
            if (!excused.count({name, -1}))
                ADD_FAILURE() << "leaves: ours " << ours.size() << ", Python's " << theirs.size();
            continue;
        }
        bool treeAgrees = true;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const std::string& want = theirs[i].bytes;
            if (excused.count({name, -1})) {
                treeAgrees = treeAgrees && ours[i] == want;
                continue;
            }
            if (excused.count({name, static_cast<int>(i)})) {
                // An excuse that no longer holds hides the next difference.
                EXPECT_NE(ours[i], want) << "leaf " << i << " is excused but agrees with Python";
                continue;
            }
            ++compared;
            if (ours[i] == want) continue;
            std::size_t at = 0;
            while (at < ours[i].size() && at < want.size() && ours[i][at] == want[at]) ++at;
            ADD_FAILURE() << "leaf " << i << " (" << theirs[i].type << ", " << theirs[i].encoding << "): ours "
                          << ours[i].size() << " bytes, Python's " << want.size() << ", first difference at " << at
                          << ": ours \"" << ours[i].substr(at, 20) << "\", Python's \"" << want.substr(at, 20) << "\"";
        }
        if (excused.count({name, -1})) {
            EXPECT_FALSE(treeAgrees) << "the tree is excused but agrees with Python";
        }
    }
    EXPECT_GE(compared, 150u);
}

TEST(Corpus, EveryMessageParsesAndEveryPartDecodes) {
    const fs::path root = CWM_CORPUS_DIR;
    ASSERT_TRUE(fs::is_directory(root)) << root;
    std::size_t messages = 0, parts = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        if (name == "SOURCES.md" || name.front() == '.') continue;
        SCOPED_TRACE(entry.path().string());
        TMimeMess message;
        message.Lines().SetText(ReadFile(entry.path()), mime::TLineList::NulByte::IsData);
        ASSERT_NO_THROW(message.ParseMessage());
        for (TMimePart& part : WalkParts(message.MessagePart())) {
            ASSERT_NO_THROW(part.UnpackBody());
            EXPECT_EQ(part.DecodedLines().Position(), 0);
            ++parts;
        }
        ++messages;
    }
    EXPECT_GE(messages, 100u);
    EXPECT_GT(parts, messages);
}

TEST(Corpus, NestedMessageAndMultipartStructureIsFound) {
    TMimeMess message;
    message.Lines().SetText(ReadFile(fs::path(CWM_CORPUS_DIR) / "mime4j/testmsgs/multipartnestedemptyparts.msg"));
    message.ParseMessage();
    const TMimePart& root = message.MessagePart();
    EXPECT_EQ(root.PrimaryCode(), MP_MULTIPART);
    ASSERT_EQ(root.PartCount(), 1);
    const TMimePart& wrapper = *root.PartAt(0);
    EXPECT_EQ(wrapper.PrimaryCode(), MP_MESSAGE);
    ASSERT_EQ(wrapper.PartCount(), 1);
    const TMimePart& inner = *wrapper.PartAt(0);
    EXPECT_EQ(inner.PrimaryCode(), MP_MULTIPART);
    EXPECT_EQ(inner.SubLevel(), 2);
    EXPECT_EQ(inner.PartCount(), 1);
    EXPECT_EQ(inner.PostPart().ToVector(), (std::vector<std::string>{"", "Nested epilogue"}));
    EXPECT_EQ(root.PostPart().ToVector(), (std::vector<std::string>{"", "Epilogue"}));
}
