// Every real message of the shared corpus parses and decodes completely.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mime/mimemess.h"

using namespace mime;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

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
        std::vector<TMimePart*> pending{&message.MessagePart()};
        while (!pending.empty()) {
            TMimePart* part = pending.back();
            pending.pop_back();
            ASSERT_NO_THROW(part->UnpackBody());
            EXPECT_EQ(part->DecodedLines().Position(), 0);
            ++parts;
            for (int i = 0; i < part->PartCount(); ++i) pending.push_back(part->PartAt(i));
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
