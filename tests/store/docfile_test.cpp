/*
 * Reads compound files written by the libgsf-backed helpers through OpenStorageFile,
 * TDocFileStorage and TDocFileStream and compares the bytes with what was written. A storage is
 * opened first from a path and an access mode, streams are opened from it by name, and each object
 * reports its last failure through ErrorText. Besides reading at both sector sizes and through the
 * DIFAT, the tests cover name matching, seek and size limits, refused writes, objects built on
 * null, status codes, files that are no store, file permissions and the lock an exclusive open
 * holds.
 */
#include "store/docfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "gsf_store.h"

using namespace docfile;
using namespace storetest;

namespace {

// Read-write with exclusive sharing, the mode most tests use; read-only and shared modes appear
// where a test is about them.
constexpr uint32_t kViewerMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

std::string ReadAll(TDocFileStream& stream) {
    // Sizes the buffer from Size and rewinds first, since earlier seeks or reads may have moved
    // the position; ReadBuffer then fetches it all in one call.
    const int64_t size = stream.Size();
    std::string data(static_cast<size_t>(size), '\0');
    stream.SetPosition(0);
    stream.ReadBuffer(data.data(), size);
    return data;
}

// Little-endian 32-bit read of a header field, like Image::Get in the damage tests but without
// bounds checks.
uint32_t GetU32(const std::string& file, size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(file[offset + i]);
    return v;
}

}  // namespace

// Runs each case with 512- and 4096-byte sectors.
class StoreReadBack : public ::testing::TestWithParam<unsigned> {};

TEST_P(StoreReadBack, StreamsReadBackByteForByteOnBothSidesOfTheMiniStreamCutoff) {
    TempDir dir;
    std::vector<StoreItem> items;
    // Sizes sit around 64, the mini sector size, and 4096, the cutoff below which a stream is kept
    // in the mini stream, so streams land on both sides and on exact boundaries.
    const size_t sizes[] = {0, 1, 63, 64, 65, 1000, 4095, 4096, 4097, 5000, 70001};
    for (size_t i = 0; i < std::size(sizes); ++i)
        items.push_back({"S" + std::to_string(sizes[i]), Bytes(sizes[i], static_cast<uint32_t>(i)), ""});
    WriteStore(dir.File("a.ATT"), items, GetParam());
    const std::string raw = ReadFile(dir.File("a.ATT"));
    // 512-byte sectors go with format version 3 and 4096-byte ones with version 4; byte 30 holds
    // the sector size as a power of two, 9 or 12.
    ASSERT_EQ(static_cast<unsigned char>(raw[26]), GetParam() == 512 ? 3 : 4);  // format version
    ASSERT_EQ(1u << static_cast<unsigned char>(raw[30]), GetParam());          // sector size

    auto storage = OpenStorageFile(dir.File("a.ATT"), kViewerMode);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->ErrorText(), "");
    for (const auto& item : items) {
        auto stream = storage->OpenStream(item.name, kViewerMode);
        ASSERT_NE(stream, nullptr) << item.name << ": " << storage->ErrorText();
        EXPECT_EQ(stream->ErrorText(), "");
        EXPECT_EQ(stream->Size(), static_cast<int64_t>(item.data.size())) << item.name;
        EXPECT_EQ(ReadAll(*stream), item.data) << item.name;
        // Reads that start inside a sector and cross the next boundaries.
        if (item.data.size() > 200) {
            // A third of the way in plus 7 lands inside a sector: a 1000-byte stream reads bytes
            // 340 to 489, crossing the 64-byte mini sector boundaries at 384 and 448.
            const int64_t from = static_cast<int64_t>(item.data.size()) / 3 + 7;
            std::string part(150, '\0');
            EXPECT_EQ(stream->Seek(from, mime::TSeekOrigin::soBeginning), from);
            EXPECT_EQ(stream->Read(part.data(), 150), 150);
            EXPECT_EQ(part, item.data.substr(static_cast<size_t>(from), 150)) << item.name;
        }
    }
}

TEST_P(StoreReadBack, AttachmentStoreWithIndexAndSeventeenStreams) {
    TempDir dir;
    // INDEX starts empty and gains one line per stream below: name, type and size separated by
    // tabs and ending in CRLF.
    std::vector<StoreItem> items{{"INDEX", "", ""}};
    // i runs to 0x10, giving 17 streams ATTACH0000 to ATTACH0010 of 3 to 11203 bytes.
    for (int i = 0; i <= 0x10; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "ATTACH%04X", i);
        items.push_back({name, Bytes(static_cast<size_t>(i) * 700 + 3, static_cast<uint32_t>(100 + i)), ""});
        items[0].data += "file" + std::to_string(i) + ".bin\tapplication/octet-stream\t" +
                         std::to_string(items.back().data.size()) + "\r\n";
    }
    // A second ATTACH0000 inside the Folder storage; the root's ATTACH0000 must still read its own
    // data.
    items.push_back({"ATTACH0000", "inside a folder", "Folder"});
    WriteStore(dir.File("b.ATT"), items, GetParam());

    auto storage = OpenStorageFile(dir.File("b.ATT"), kViewerMode);
    ASSERT_NE(storage, nullptr);
    // Stops before the last item, which is not at the root.
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        auto stream = storage->OpenStream(items[i].name, kViewerMode);
        ASSERT_NE(stream, nullptr) << items[i].name;
        EXPECT_EQ(ReadAll(*stream), items[i].data) << items[i].name;
    }
    EXPECT_EQ(storage->OpenStream("Folder", kViewerMode), nullptr);  // a storage is no stream
    // ATTACH0011 is one past the last name written.
    EXPECT_EQ(storage->OpenStream("ATTACH0011", kViewerMode), nullptr);
    EXPECT_NE(storage->ErrorText(), "");
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, StoreReadBack, ::testing::Values(512u, 4096u));

TEST(Store, LargeStoreReadsThroughTheDifat) {
    TempDir dir;
    // With 512-byte sectors, 7,500,000 bytes take about 14,650 sectors and, at 128 entries per FAT
    // sector, about 115 FAT sectors, more than the 109 the header lists, so the rest are reached
    // through DIFAT sectors.
    const std::string big = Bytes(7'500'000, 7);
    WriteStore(dir.File("big.ATT"), {{"INDEX", "big.bin\t\t7500000", ""}, {"ATTACH0000", big, ""}});
    const std::string raw = ReadFile(dir.File("big.ATT"));
    ASSERT_GT(GetU32(raw, 44), 109u);  // more FAT sectors than the header lists
    ASSERT_GT(GetU32(raw, 72), 0u);    // so DIFAT sectors exist

    auto storage = OpenStorageFile(dir.File("big.ATT"), kViewerMode);
    ASSERT_NE(storage, nullptr);
    auto stream = storage->OpenStream("ATTACH0000", kViewerMode);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadAll(*stream), big);
    auto index = storage->OpenStream("INDEX", kViewerMode);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(ReadAll(*index), "big.bin\t\t7500000");
}

TEST(Store, StreamNamesIgnoreLetterCase) {
    TempDir dir;
    // Caf\xC3\xA9 is the UTF-8 form of Café and the lookup below uses É, so case matching must
    // reach beyond ASCII.
    WriteStore(dir.File("c.ATT"), {{"INDEX", "x", ""}, {"Caf\xC3\xA9", "y", ""}});
    auto storage = OpenStorageFile(dir.File("c.ATT"), kViewerMode);
    ASSERT_NE(storage, nullptr);
    auto index = storage->OpenStream("index", kViewerMode);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(ReadAll(*index), "x");
    auto cafe = storage->OpenStream("CAF\xC3\x89", kViewerMode);
    ASSERT_NE(cafe, nullptr);
    EXPECT_EQ(ReadAll(*cafe), "y");
    // A prefix does not match, a byte that cannot occur in UTF-8 gives no stream, and neither does
    // an empty name.
    EXPECT_EQ(storage->OpenStream("INDE", kViewerMode), nullptr);
    EXPECT_EQ(storage->OpenStream("bad\xFF", kViewerMode), nullptr);
    EXPECT_EQ(storage->OpenStream("", kViewerMode), nullptr);
}

// Writes one 5000-byte INDEX stream, above the 4096 mini stream cutoff, and opens it before each
// test.
class OpenedStore : public ::testing::Test {
protected:
    void SetUp() override {
        WriteStore(dir.File("s.ATT"), {{"INDEX", content, ""}});
        storage = OpenStorageFile(dir.File("s.ATT"), kViewerMode);
        ASSERT_NE(storage, nullptr);
        stream = storage->OpenStream("INDEX", kViewerMode);
        ASSERT_NE(stream, nullptr);
    }
    // Members are destroyed in reverse order, so the stream and then the storage close before dir
    // is destroyed.
    TempDir dir;
    const std::string content = Bytes(5000, 3);
    std::unique_ptr<TDocFileStorage> storage;
    std::unique_ptr<TDocFileStream> stream;
};

TEST_F(OpenedStore, SeekAndReadAtTheEdges) {
    char buf[16];
    EXPECT_EQ(stream->Seek(0, mime::TSeekOrigin::soEnd), 5000);
    EXPECT_EQ(stream->Read(buf, 16), 0);
    EXPECT_EQ(stream->Seek(-10, mime::TSeekOrigin::soCurrent), 4990);
    EXPECT_EQ(stream->Read(buf, 16), 10);
    EXPECT_EQ(std::string(buf, 10), content.substr(4990));
    EXPECT_EQ(stream->Seek(-1, mime::TSeekOrigin::soBeginning), -1);
    EXPECT_NE(stream->ErrorText(), "");
    EXPECT_EQ(stream->Position(), 5000);  // a refused seek leaves the position
    EXPECT_EQ(stream->ErrorText(), "");   // and the next operation empties the text
    EXPECT_EQ(stream->Seek(100, mime::TSeekOrigin::soEnd), 5100);  // beyond the end is allowed
    EXPECT_EQ(stream->Read(buf, 16), 0);
    // A negative count reads nothing and gives 0, not -1.
    EXPECT_EQ(stream->Read(buf, -5), 0);
    EXPECT_EQ(stream->Seek(0, mime::TSeekOrigin::soBeginning), 0);
    EXPECT_EQ(stream->Read(buf, 0), 0);
    EXPECT_EQ(stream->Size(), 5000);
}

TEST_F(OpenedStore, SixtyFourBitFormsRefuseValuesBeyondThirtyTwoBits) {
    // Offsets that do not fit a signed 32-bit number throw ERangeError rather than returning -1:
    // 2^31 forward, and one below -2^31 back.
    EXPECT_THROW(stream->Seek(int64_t{1} << 31, mime::TSeekOrigin::soBeginning), ERangeError);
    EXPECT_THROW(stream->Seek(-(int64_t{1} << 31) - 1, mime::TSeekOrigin::soCurrent), ERangeError);
    EXPECT_THROW(stream->SetSize(int64_t{1} << 40), ERangeError);
    // 0x7FFFFFFF itself still fits; from the end the sum 2147483647 + 5000 = 2147488647 wraps to
    // -2147478649 as a signed 32-bit number.
    EXPECT_EQ(stream->Seek(0x7FFFFFFF, mime::TSeekOrigin::soBeginning), 0x7FFFFFFF);
    // The new position is given as a signed 32-bit number.
    EXPECT_EQ(stream->Seek(0x7FFFFFFF, mime::TSeekOrigin::soEnd), static_cast<int32_t>(0x7FFFFFFFu + 5000u));
}

TEST_F(OpenedStore, WriteAndSetSizeAreRefusedAndTheFileStaysUnchanged) {
    const std::string before = ReadFile(dir.File("s.ATT"));
    EXPECT_EQ(stream->Seek(4000, mime::TSeekOrigin::soBeginning), 4000);
    // Write fails with -1 and an error text, WriteBuffer turns that into EStreamError, and SetSize
    // only sets the error text; position and size stay as they were.
    EXPECT_EQ(stream->Write("abc", 3), -1);
    EXPECT_NE(stream->ErrorText(), "");
    EXPECT_THROW(stream->WriteBuffer("abc", 3), mime::EStreamError);
    stream->SetSize(10);
    EXPECT_NE(stream->ErrorText(), "");
    EXPECT_EQ(stream->Position(), 4000);
    EXPECT_EQ(stream->Size(), 5000);
    // Closes the stream, then the storage, before reading the file again, so anything written on
    // close would show up in the comparison.
    stream.reset();
    storage.reset();
    EXPECT_EQ(ReadFile(dir.File("s.ATT")), before);
}

TEST(Store, ObjectsWithoutReferenceFailEveryOperation) {
    // Built on null, the stream holds a text with an exclamation mark; each operation then
    // replaces it with the text without one.
    TDocFileStream stream(nullptr);
    EXPECT_EQ(stream.ErrorText(), "Stream is nil!");
    char buf[4];
    EXPECT_EQ(stream.Read(buf, 4), -1);
    EXPECT_EQ(stream.ErrorText(), "Stream is nil");
    EXPECT_EQ(stream.Write(buf, 4), -1);
    EXPECT_EQ(stream.Seek(0, mime::TSeekOrigin::soBeginning), -1);
    stream.SetSize(0);
    EXPECT_EQ(stream.ErrorText(), "Stream is nil");

    TDocFileStorage storage(nullptr);
    EXPECT_EQ(storage.ErrorText(), "Storage is nil");
    EXPECT_EQ(storage.OpenStream("INDEX", kViewerMode), nullptr);
    EXPECT_EQ(storage.ErrorText(), "Storage is nil");
}

TEST(Store, CheckResultCountsEveryCodeWithoutTopBitAsSuccess) {
    TDocFileStream stream(nullptr);
    TDocFileStorage storage(nullptr);
    // A code counts as success when its top bit is clear, so S_FALSE and 0x7FFFFFFF pass like
    // S_OK.
    for (TStatus ok : {S_OK, S_FALSE, TStatus{0x7FFFFFFF}}) {
        EXPECT_TRUE(stream.CheckResult(ok));
        EXPECT_TRUE(storage.CheckResult(ok));
    }
    EXPECT_FALSE(stream.CheckResult(STG_E_FILENOTFOUND));
    // A known failure code sets the text StatusText gives; an unknown one shows as Error and its
    // hex value.
    EXPECT_EQ(stream.ErrorText(), StatusText(STG_E_FILENOTFOUND));
    EXPECT_FALSE(storage.CheckResult(static_cast<TStatus>(0x80001234u)));
    EXPECT_EQ(storage.ErrorText(), "Error 0x80001234.");
}

TEST(Store, FilesThatAreNoUsableStoreGiveNoObject) {
    TempDir dir;
    WriteFile(dir.File("plain.txt"), std::string(2000, 'x'));
    WriteFile(dir.File("empty"), "");
    EXPECT_EQ(OpenStorageFile(dir.File("plain.txt"), kViewerMode), nullptr);
    EXPECT_EQ(OpenStorageFile(dir.File("empty"), kViewerMode), nullptr);
    EXPECT_EQ(OpenStorageFile(dir.File("missing.ATT"), kViewerMode), nullptr);
    EXPECT_EQ(OpenStorageFile(dir.File(""), kViewerMode), nullptr);  // the folder itself
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    EXPECT_EQ(OpenStorageFile(dir.File("fifo"), STGM_READ | STGM_SHARE_DENY_NONE), nullptr);  // does not block
    WriteStore(dir.File("ok.ATT"), {{"INDEX", "", ""}});
    EXPECT_EQ(OpenStorageFile(dir.File("ok.ATT"), STGM_READWRITE | STGM_WRITE), nullptr);  // invalid access
}

TEST(Store, ReadOnlyFileIsRefusedForWriteAccessEvenForTheSuperuser) {
    TempDir dir;
    WriteStore(dir.File("ro.ATT"), {{"INDEX", "abc", ""}});
    // Under root, open() does not check mode bits, so the refusal expected next cannot rest on
    // open() failing alone.
    ASSERT_EQ(::chmod(dir.File("ro.ATT").c_str(), 0444), 0);
    EXPECT_EQ(OpenStorageFile(dir.File("ro.ATT"), kViewerMode), nullptr);
    // Reading access still opens it, and its streams only for reading.
    auto storage = OpenStorageFile(dir.File("ro.ATT"), STGM_READ | STGM_SHARE_EXCLUSIVE);
    ASSERT_NE(storage, nullptr);
    // The stream asks for write access the read-only storage cannot give.
    EXPECT_EQ(storage->OpenStream("INDEX", kViewerMode), nullptr);
    EXPECT_NE(storage->ErrorText(), "");
    auto stream = storage->OpenStream("INDEX", STGM_READ | STGM_SHARE_EXCLUSIVE);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadAll(*stream), "abc");
}

TEST(Store, ExclusiveOpenLocksOutEveryOtherOpenerWhileItLives) {
    TempDir dir;
    const std::string path = dir.File("x.ATT");
    WriteStore(path, {{"INDEX", "abc", ""}});
    auto first = OpenStorageFile(path, kViewerMode);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(OpenStorageFile(path, kViewerMode), nullptr);
    // Even shared readers are refused while the exclusive opener lives.
    EXPECT_EQ(OpenStorageFile(path, STGM_READ | STGM_SHARE_DENY_NONE), nullptr);
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // A failed non-blocking shared flock shows the store holds an exclusive flock on the file.
    EXPECT_NE(::flock(fd, LOCK_SH | LOCK_NB), 0);

    // A stream keeps the file locked after its storage is gone.
    auto stream = first->OpenStream("INDEX", kViewerMode);
    first.reset();
    EXPECT_NE(::flock(fd, LOCK_SH | LOCK_NB), 0);
    EXPECT_EQ(ReadAll(*stream), "abc");
    stream.reset();
    // With the stream gone the lock is released, and this fd now holds a shared flock of its own.
    EXPECT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);

    // A store held by another opener is refused, then opens once that opener lets go.
    EXPECT_EQ(OpenStorageFile(path, kViewerMode), nullptr);
    auto reader = OpenStorageFile(path, STGM_READ | STGM_SHARE_DENY_NONE);  // shared readers agree
    EXPECT_NE(reader, nullptr);
    reader.reset();
    ::close(fd);
    // Closing the fd drops its shared lock, so the exclusive open now succeeds.
    EXPECT_NE(OpenStorageFile(path, kViewerMode), nullptr);
}
