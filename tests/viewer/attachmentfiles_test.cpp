/*
 * Tests for the viewer's attachment file helpers: how a caption is reduced to a plain file name,
 * how several captions get distinct names in one folder, the text of OS errors, and how a stream
 * is written to a target path or to a per-user temporary folder. The fixture gives each test its
 * own folder and points TMPDIR into it before any helper runs. PrivateFolder rebuilds the path the
 * helpers are expected to use there. The file tests then inspect links, permissions and leftover
 * entries on disk to check the outcome of each write.
 */
#include "viewer/attachments/attachmentfiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "test_files.h"

namespace fs = std::filesystem;
using viewer::EFCreateError;
using viewer::EOSError;

namespace {


// Plain concatenation. A count of zero or less yields an empty string.
std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

std::string RandomBytes(size_t count) {
    // The fixed seed makes every call return the same bytes for a given count, and a shorter
    // result is a prefix of a longer one. Each char keeps the low byte of a 32-bit draw.
    std::mt19937 random(7);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// A stream whose size promises more bytes than it can deliver.
class ShortStream : public mime::TStream {
public:
    explicit ShortStream(std::string data) : data_(std::move(data)) {}
    int64_t Read(void* buffer, int64_t count) override { return data_.Read(buffer, count); }
    int64_t Write(const void* buffer, int64_t count) override { return data_.Write(buffer, count); }
    int64_t Seek(int64_t offset, mime::TSeekOrigin origin) override { return data_.Seek(offset, origin); }
    // Reports ten bytes more than the memory stream holds, so a copy that reads up to Size runs
    // out early. The test at AFailedCopy expects that to surface as EStreamError.
    int64_t Size() override { return data_.Size() + 10; }
    void SetSize(int64_t newSize) override { data_.SetSize(newSize); }

private:
    // All real storage. Every override except Size forwards here unchanged.
    mime::TMemoryStream data_;
};

// Every test gets its own system temporary folder (TMPDIR), removed afterwards.
class AttachmentFilesTest : public ::testing::Test {
protected:
    // TMPDIR is pointed at root_/tmp, which does not exist yet.
    // TempFolderIsPrivateAndReusedBetweenRuns relies on AttachmentTempFolder creating the missing
    // folder.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "cwm-attfiles-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        const char* old = std::getenv("TMPDIR");
        // hadTmp_ tells an unset variable apart from an empty one, so TearDown unsets rather than
        // setting it to an empty value.
        if (old) oldTmp_ = old;
        hadTmp_ = old != nullptr;
        ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    }
    void TearDown() override {
        // The environment is restored before the folder goes, whether or not the test passed.
        if (hadTmp_) ::setenv("TMPDIR", oldTmp_.c_str(), 1); else ::unsetenv("TMPDIR");
        std::error_code ec;
        // Only root_ itself gets its owner rights back before removal. error_code keeps a failure
        // from throwing out of TearDown.
        fs::permissions(root_, fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
    }
    fs::path PrivateFolder() const {
        // The folder the helpers are expected to use: a fixed prefix plus the effective user id,
        // under the TMPDIR set in SetUp.
        return root_ / "tmp" / ("caseway-attachments-" + std::to_string(::geteuid()));
    }

    fs::path root_;
    std::string oldTmp_;
    bool hadTmp_ = false;
};

TEST(PlainFileName, KeepsOnlyAPlainNameInsideTheFolder) {
    // Worked lengths with a 255-byte limit: 300 'a' plus ".pdf" keeps 251 + 4. With "b" and 100
    // three-byte units plus ".pdf", 250 bytes are free, so 83 whole units (249 bytes) fit. Without
    // an extension, "c" plus 84 units is 253 bytes, and 85 would be 256. "name." plus 300 'e' is
    // cut at its end to 5 + 250. The NUL is dropped rather than turned into '_'.
    const struct { std::string caption, expected; } cases[] = {
        {"report.pdf", "report.pdf"},
        {"", ""},
        {"../../etc/passwd", "passwd"},
        {"/etc/passwd", "passwd"},
        {"C:\\Users\\x\\..\\evil.exe", "evil.exe"},
        {"dir/", ""},
        {"a\\", ""},
        {".", ""},
        {"..", ""},
        {"sub/..", ""},
        {"..\\.", ""},
        {"...", "..."},
        {".hidden", ".hidden"},
        {" spaced name .txt", " spaced name .txt"},
        {std::string("a\0b.txt", 7), "ab.txt"},
        // Control characters, line breaks and terminal escapes included, become '_'.
        {"ctl\x01\x07\x1B[31m\r\nname\x7F.txt", "ctl___[31m__name_.txt"},
        {"tab\there.txt", "tab_here.txt"},
        {"c1\xC2\x9B" "2J\xC2\x85.txt", "c1_2J_.txt"},
        {"\xC2\xA0nbsp\xC3\xA9.txt", "\xC2\xA0nbsp\xC3\xA9.txt"},  // letters and blanks above 127 stay
        {"\xE6\x97\xA5\xE6\x9C\xAC.doc", "\xE6\x97\xA5\xE6\x9C\xAC.doc"},
        // Longer than a file name can be (255 bytes): the stem loses its end, never part of
        // a character, and a short extension stays.
        {std::string(255, 'a'), std::string(255, 'a')},
        {std::string(256, 'a'), std::string(255, 'a')},
        {std::string(300, 'a') + ".pdf", std::string(251, 'a') + ".pdf"},
        {"b" + Repeat("\xE6\x97\xA5", 100) + ".pdf", "b" + Repeat("\xE6\x97\xA5", 83) + ".pdf"},
        {"c" + Repeat("\xE6\x97\xA5", 100), "c" + Repeat("\xE6\x97\xA5", 84)},
        {"name." + std::string(300, 'e'), "name." + std::string(250, 'e')},
    };
    // Streaming the caption names the failing case in the report.
    for (const auto& c : cases) EXPECT_EQ(viewer::PlainFileName(c.caption), c.expected) << c.caption;
}

TEST(FolderFileNames, EveryItemGetsAFileOfItsOwnNumberedAfterItsName) {
    const struct {
        // A repeated name gets " (n)" before its extension, counting from 2. Numbers that any
        // item's own name already holds are skipped: in {"a.txt", "a.txt", "a (2).txt"} the second
        // becomes "a (3).txt". Captions that reduce to nothing share the base name
        // "Attachment.txt". Worked length: the second long name keeps 247 'x', because 247 + 8 =
        // 255.
        std::vector<std::string> captions, expected;
    } cases[] = {
        {{}, {}},
        {{"a.pdf", "sub/b.pdf"}, {"a.pdf", "b.pdf"}},
        {{"report.txt", "report.txt", "x/report.txt"}, {"report.txt", "report (2).txt", "report (3).txt"}},
        {{"README", "README", ".profile", ".profile"}, {"README", "README (2)", ".profile", ".profile (2)"}},
        // A number another item's own name uses is passed over.
        {{"a.txt", "a.txt", "a (2).txt"}, {"a.txt", "a (3).txt", "a (2).txt"}},
        {{"", ".."}, {"Attachment.txt", "Attachment (2).txt"}},
        {{"", "Attachment.txt", "/"}, {"Attachment (2).txt", "Attachment.txt", "Attachment (3).txt"}},
        // A long name keeps its number and extension within the length a file name may have.
        {{std::string(300, 'x') + ".pdf", std::string(300, 'x') + ".pdf"},
         {std::string(251, 'x') + ".pdf", std::string(247, 'x') + " (2).pdf"}},
    };
    for (const auto& c : cases) EXPECT_EQ(viewer::FolderFileNames(c.captions), c.expected);

    // Files to keep in the folder are passed over too.
    const std::set<std::string> inFolder = {"report.txt", "report (2).txt", "Attachment.txt"};
    // A predicate for names already in the folder. With "report.txt" and "report (2).txt" taken,
    // the two report items get (3) and (4). With "Attachment.txt" taken, the empty caption gets
    // "Attachment (2).txt".
    const auto taken = [&](const std::string& name) { return inFolder.contains(name); };
    EXPECT_EQ(viewer::FolderFileNames({"report.txt", "other.txt", "", "report.txt"}, taken),
              (std::vector<std::string>{"report (3).txt", "other.txt", "Attachment (2).txt", "report (4).txt"}));
}

TEST(OSErrorText, NamesTheCodeAndTheSystemMessage) {
    // A non-zero code gives "System Error.  Code: " with two spaces, then the number and the
    // system message on the next line. Zero gives a fixed generic text.
    EXPECT_STREQ(EOSError(ENOENT).what(), "System Error.  Code: 2.\nNo such file or directory");
    EXPECT_STREQ(EOSError(0).what(), "A call to an OS function failed");
}

TEST_F(AttachmentFilesTest, WritesEveryByteOfTheStreamFromItsStart) {
    // Covers an empty stream, a single byte, and a size that is not a multiple of any power of two
    // above one, so a chunked copy ends on a partial chunk.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{3} * 1024 * 1024 + 17}) {
        const std::string bytes = RandomBytes(size);
        mime::TMemoryStream stream(bytes);
        stream.Seek(0, mime::TSeekOrigin::soEnd);  // the copy starts at offset 0 whatever the position
        const fs::path target = root_ / ("out" + std::to_string(size));
        viewer::WriteStreamToFile(target.string(), stream, false);
        // EXPECT_TRUE on the comparison, so a mismatch does not print megabytes of bytes.
        EXPECT_TRUE(ReadFile(target) == bytes) << size;
    }
}

// With replacing off, an existing file is refused with "File exists" and keeps all 1000 bytes.
TEST_F(AttachmentFilesTest, ReplacesALongerFileOnlyWhenAskedTo) {
    const fs::path target = root_ / "same.bin";
    WriteFile(target, std::string(1000, 'x'));
    mime::TMemoryStream stream(std::string("abc"));
    try {
        viewer::WriteStreamToFile(target.string(), stream, false);
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + target.string() + "\". File exists");
    }
    EXPECT_EQ(ReadFile(target), std::string(1000, 'x'));
    // Nor through a link, even one that leads nowhere.
    fs::create_symlink(root_ / "nowhere.bin", root_ / "link.bin");
    EXPECT_THROW(viewer::WriteStreamToFile((root_ / "link.bin").string(), stream, false), EFCreateError);
    EXPECT_FALSE(fs::exists(root_ / "nowhere.bin"));
    EXPECT_TRUE(viewer::PathTaken((root_ / "link.bin").string()));
    EXPECT_FALSE(viewer::PathTaken((root_ / "nowhere.bin").string()));

    // The same stream is reused after the failed attempts. That works because the copy starts from
    // offset 0 whatever the stream's position.
    viewer::WriteStreamToFile(target.string(), stream, true);
    EXPECT_EQ(ReadFile(target), "abc");
}

// Replacing puts a new file in place of a link: what the link leads to, in the folder or
// outside it, is never written, and a link that leads nowhere makes no file there.
TEST_F(AttachmentFilesTest, ReplacingALinkReplacesTheLinkItself) {
    fs::create_directories(root_ / "folder");
    WriteFile(root_ / "victim.txt", "keep me");
    // Link targets are relative to the link's own folder, so "../victim.txt" leads to
    // root_/victim.txt, outside "folder".
    fs::create_symlink("../victim.txt", root_ / "folder" / "report.txt");
    fs::create_symlink("../nowhere.txt", root_ / "folder" / "dangling.txt");
    for (const char* name : {"report.txt", "dangling.txt"}) {
        mime::TMemoryStream stream(std::string("attachment"));
        const fs::path target = root_ / "folder" / name;
        viewer::WriteStreamToFile(target.string(), stream, true);
        EXPECT_FALSE(fs::is_symlink(target)) << name;
        EXPECT_EQ(ReadFile(target), "attachment") << name;
    }
    EXPECT_EQ(ReadFile(root_ / "victim.txt"), "keep me");
    EXPECT_FALSE(fs::exists(root_ / "nowhere.txt"));
}

TEST_F(AttachmentFilesTest, AReplacedFileKeepsItsPermissions) {
    const fs::path target = root_ / "shared.txt";
    WriteFile(target, "old");
    // The bits are set to rw-r-----. The replacement must end with exactly these, not with the
    // mode of a freshly created file.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    mime::TMemoryStream stream(std::string("new"));
    viewer::WriteStreamToFile(target.string(), stream, true);
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(AttachmentFilesTest, CreationFailureNamesTheExpandedPathAndTheSystemMessage) {
    mime::TMemoryStream stream(std::string("abc"));
    // Worked expansion: "missing/../../<root name>/missing/y" reduces to folder + "missing/y"
    // although "missing" does not exist, so the path in the message is expanded as text and not by
    // resolving it on disk.
    const std::string folder = root_.string() + "/";
    const struct { std::string path, expected; } cases[] = {
        {folder, "Cannot create file \"" + folder + "\". Is a directory"},
        {folder + "missing/x.txt", "Cannot create file \"" + folder + "missing/x.txt\". No such file or directory"},
        {folder + "missing/../../" + root_.filename().string() + "/missing/y",
         "Cannot create file \"" + folder + "missing/y\". No such file or directory"},
    };
    for (const auto& c : cases) {
        try {
            viewer::WriteStreamToFile(c.path, stream, true);
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const EFCreateError& e) {
            EXPECT_EQ(std::string(e.what()), c.expected);
        }
    }
    // A relative path is shown expanded.
    const fs::path cwd = fs::current_path();
    // Changes the process's working folder. Only non-fatal checks come before 335, so it is always
    // restored.
    fs::current_path(root_);
    try {
        viewer::WriteStreamToFile("nowhere/z", stream, true);
        ADD_FAILURE() << "no error for a missing folder";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + folder + "nowhere/z\". No such file or directory");
    }
    fs::current_path(cwd);
}

// The bytes go to a file of their own beside the target, which takes the target's place only
// once all are written: a stream that fails halfway leaves the user's file as it was, and
// leaves no partial file of its own, under the target's name or any other.
TEST_F(AttachmentFilesTest, AFailedCopyLeavesTheOldFileAndNoPartialFile) {
    // 1.5 MiB from ShortStream, which claims ten bytes more. Each copy fails only after much of
    // the data has been written.
    const std::string bytes = RandomBytes(1536 * 1024);
    WriteFile(root_ / "kept.bin", "the user's own file");
    // One target exists and one does not. Both must end with the folder holding nothing but
    // kept.bin.
    for (const char* name : {"kept.bin", "new.bin"}) {
        ShortStream stream(bytes);
        try {
            viewer::WriteStreamToFile((root_ / name).string(), stream, true);
            ADD_FAILURE() << "no error";
        } catch (const mime::EStreamError& e) {
            EXPECT_STREQ(e.what(), "Stream read error");
        }
    }
    EXPECT_EQ(ReadFile(root_ / "kept.bin"), "the user's own file");
    std::set<std::string> names;
    // Lists the whole folder, so a leftover partial file under any name shows up.
    for (const auto& entry : fs::directory_iterator(root_)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"kept.bin"});
}

TEST_F(AttachmentFilesTest, AStreamThatCannotSeekIsAReadErrorNotAnEmptyCopy) {
    class Unseekable : public mime::TMemoryStream {
    public:
        using TMemoryStream::TMemoryStream;
        // A seek that fails must be reported as a read error, not treated as an empty stream that
        // writes an empty file.
        int64_t Seek(int64_t, mime::TSeekOrigin) override { return -1; }
    };
    Unseekable stream(std::string("data"));
    try {
        viewer::WriteStreamToFile((root_ / "u.bin").string(), stream, true);
        ADD_FAILURE() << "no error";
    } catch (const mime::EStreamError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
}

TEST_F(AttachmentFilesTest, TempFolderIsPrivateAndReusedBetweenRuns) {
    const std::string folder = viewer::AttachmentTempFolder();  // creates TMPDIR's missing folder too
    EXPECT_EQ(folder, PrivateFolder().string() + "/");
    struct stat info {};
    ASSERT_EQ(::lstat(PrivateFolder().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Only the permission bits are compared, and they must be 0700: owner only.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    mime::TMemoryStream stream(std::string("first"));
    // The copy keeps the given name directly inside the private folder. At 389 a second copy under
    // the same name replaces it without asking.
    const std::string path = viewer::WriteStreamToTempFile("a.txt", stream);
    EXPECT_EQ(path, folder + "a.txt");
    EXPECT_EQ(viewer::AttachmentTempFolder(), folder);
    EXPECT_EQ(ReadFile(path), "first");  // copies stay

    mime::TMemoryStream second(std::string("2"));
    viewer::WriteStreamToTempFile("a.txt", second);
    EXPECT_EQ(ReadFile(path), "2");

    // A folder of ours that others could enter is made private again.
    fs::permissions(PrivateFolder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    viewer::AttachmentTempFolder();
    ASSERT_EQ(::lstat(PrivateFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(AttachmentFilesTest, TempFolderThatIsALinkOrAFileIsRefused) {
    fs::create_directories(root_ / "tmp");
    fs::create_directories(root_ / "elsewhere");
    // The per-user folder's name is taken by a link to another folder. Both calls must throw
    // EOSError and write nothing through it (407).
    fs::create_directory_symlink(root_ / "elsewhere", PrivateFolder());
    mime::TMemoryStream stream(std::string("data"));
    EXPECT_THROW(viewer::AttachmentTempFolder(), EOSError);
    EXPECT_THROW(viewer::WriteStreamToTempFile("x.txt", stream), EOSError);
    EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));

    // fs::remove deletes the link itself, not the folder it leads to.
    fs::remove(PrivateFolder());
    WriteFile(PrivateFolder(), "plain file");
    EXPECT_THROW(viewer::WriteStreamToTempFile("x.txt", stream), EOSError);
    EXPECT_EQ(ReadFile(PrivateFolder()), "plain file");
}

TEST_F(AttachmentFilesTest, TempCopyNeverFollowsALink) {
    const std::string folder = viewer::AttachmentTempFolder();
    const fs::path victim = root_ / "victim.txt";
    WriteFile(victim, "keep me");
    // A link inside the private folder to a file outside it. The copy must replace the link, leave
    // the file unchanged, and end with mode 0600.
    fs::create_symlink(victim, folder + "link.txt");
    mime::TMemoryStream stream(std::string("the copy"));
    EXPECT_EQ(viewer::WriteStreamToTempFile("link.txt", stream), folder + "link.txt");
    EXPECT_EQ(ReadFile(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(folder + "link.txt"));
    EXPECT_EQ(ReadFile(folder + "link.txt"), "the copy");
    EXPECT_EQ(fs::status(folder + "link.txt").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(AttachmentFilesTest, TempCopyTakesOnlyPlainNames) {
    mime::TMemoryStream stream(std::string("data"));
    // Every name here either is empty, reduces to no file, or has a path separator. Each must
    // throw before anything is written, and 433 checks that root_/x was not created.
    for (const std::string name : {"", ".", "..", "../x", "a/b", "a\\b"}) {
        EXPECT_THROW(viewer::WriteStreamToTempFile(name, stream), std::invalid_argument) << name;
    }
    EXPECT_FALSE(fs::exists(root_ / "x"));
}

}  // namespace
