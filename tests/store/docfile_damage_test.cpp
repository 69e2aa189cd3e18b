// Damaged stores: each gives no storage, no stream or a failed read, never a crash, a
// hang or a huge allocation (the sanitizer build checks the memory side).
#include "store/docfile.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "gsf_store.h"

using namespace docfile;
using namespace storetest;

namespace {

// Read-write with exclusive sharing, the access every open in this file asks for.
constexpr uint32_t kMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// The FAT value that marks a chain's last sector; used both to find a stream's last sector and to
// cut a chain short.
constexpr uint32_t kEnd = 0xFFFFFFFEu;

// A libgsf-made store with a small stream (in the mini stream) and a large one, and
// accessors to the places a damage test changes.
struct Image {
    // The whole file; every accessor indexes it with at(), so an offset past the end throws rather
    // than reading past the buffer.
    std::string bytes;
    // Sector size the offsets below assume; the header before sector 0 is also 512 bytes.
    static constexpr uint32_t ss = 512;

    // Little-endian 32-bit read, highest byte shifted in first: bytes 01 02 00 00 give 0x00000201.
    uint32_t Get(size_t off) const {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes.at(off + i));
        return v;
    }
    // Little-endian write, the inverse of Get.
    void Set(size_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.at(off + i) = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    // Sector n starts one sector in because the header comes first: sector 0 at 512, sector 3 at
    // 2048.
    static size_t SectorOffset(uint32_t n) { return (size_t{n} + 1) * ss; }
    // The header list from offset 76 names the FAT sectors, each holding 128 four-byte entries, so
    // n = 130 uses the second listed FAT sector (offset 80) and slot 2 in it, 8 bytes in.
    size_t FatEntry(uint32_t n) const { return SectorOffset(Get(76 + 4 * (n / 128))) + 4 * (n % 128); }
    // The directory entry of a name, found by its UTF-16 name and name length.
    size_t Entry(const std::string& name) const {
        // The name as UTF-16LE: each ASCII char then a zero byte, then a two-byte terminator, so
        // INDEX becomes 12 bytes, which must also be the length stored at entry offset 64.
        std::string wide;
        for (char c : name) wide += std::string{c, '\0'};
        wide += std::string(2, '\0');
        // Scans every 128-byte slot after the header, directory sector or not; the length check
        // makes a chance match inside stream data less likely.
        for (size_t off = ss; off + 128 <= bytes.size(); off += 128)
            if (bytes.compare(off, wide.size(), wide) == 0 && static_cast<unsigned char>(bytes[off + 64]) == wide.size())
                return off;
        // A missing name fails the test yet returns 0, so the caller goes on with an offset at the
        // file start.
        ADD_FAILURE() << "no entry " << name;
        return 0;
    }
    uint32_t EntryId(const std::string& name) const {
        // Directory sectors are looked up through the chain from the header.
        const size_t off = Entry(name);
        // Starts at the first directory sector from header offset 48 and follows the FAT; each
        // 512-byte directory sector passed adds 4 entries to the id.
        uint32_t sector = Get(48), id = 0;
        while (SectorOffset(sector) + ss <= off) {
            sector = Get(FatEntry(sector));
            id += ss / 128;
        }
        // The id is the entries in earlier sectors plus the slot here: an entry 128 bytes into the
        // second directory sector has id 4 + 1 = 5.
        return id + static_cast<uint32_t>((off - SectorOffset(sector)) / 128);
    }
    // The first mini FAT sector is named at header offset 60; m must stay below 128 to remain
    // inside it.
    size_t MiniFatEntry(uint32_t m) const { return SectorOffset(Get(60)) + 4 * m; }
};

// Small enough to be kept in the mini stream, while kLarge gets its own chain of regular sectors.
const std::string kSmall = Bytes(300, 1);
const std::string kLarge = Bytes(10000, 2);

// Writes a two-stream store through the libgsf-backed helper and keeps its bytes; each case
// damages a copy of them.
Image MakeImage() {
    TempDir dir;
    WriteStore(dir.File("d.ATT"), {{"INDEX", kSmall, ""}, {"ATTACH0000", kLarge, ""}});
    return Image{ReadFile(dir.File("d.ATT"))};
}

// How far Open got: no storage, a storage without the stream, a stream whose read failed, or a
// full read.
enum class Outcome { NoStorage, NoStream, ReadFails, Read };

// What opening and reading one stream of the image gives; data gets the bytes read.
Outcome Open(const std::string& image, const std::string& name, std::string* data = nullptr) {
    // Each call writes to a fresh temporary file, so damage from one case never reaches another.
    TempDir dir;
    WriteFile(dir.File("d.ATT"), image);
    auto storage = OpenStorageFile(dir.File("d.ATT"), kMode);
    if (!storage) return Outcome::NoStorage;
    auto stream = storage->OpenStream(name, kMode);
    if (!stream) {
        // A refused stream must leave a reason in the storage's error text.
        EXPECT_NE(storage->ErrorText(), "");
        return Outcome::NoStream;
    }
    std::string got;
    // 777 is no multiple of 64 or 512, so successive reads start and stop inside sectors.
    char buf[777];
    // A read of 0 ends the loop at the stream's end; a negative one is a failure that must also
    // set the stream's error text.
    for (int64_t n; (n = stream->Read(buf, sizeof buf)) != 0;) {
        if (n < 0) {
            EXPECT_NE(stream->ErrorText(), "");
            return Outcome::ReadFails;
        }
        got.append(buf, static_cast<size_t>(n));
    }
    if (data) *data = got;
    return Outcome::Read;
}

}  // namespace

TEST(DamagedStore, UndamagedImageReadsBack) {
    const Image image = MakeImage();
    std::string data;
    ASSERT_EQ(Open(image.bytes, "INDEX", &data), Outcome::Read);
    EXPECT_EQ(data, kSmall);
    ASSERT_EQ(Open(image.bytes, "ATTACH0000", &data), Outcome::Read);
    EXPECT_EQ(data, kLarge);
}

TEST(DamagedStore, EachDamageGivesNoObjectOrAFailure) {
    const Image base = MakeImage();
    // Entry offsets 116 and 120 hold a stream's first sector and its size; the start and second
    // sector numbers are taken from the undamaged image so each case can aim its damage.
    const uint32_t largeStart = base.Get(base.Entry("ATTACH0000") + 116);
    const uint32_t smallStart = base.Get(base.Entry("INDEX") + 116);
    const uint32_t largeSecond = base.Get(base.FatEntry(largeStart));
    // The small stream's chain is in the mini FAT, so its second mini sector comes from
    // MiniFatEntry rather than FatEntry.
    const uint32_t smallSecond = base.Get(base.MiniFatEntry(smallStart));
    // Each case names its damage, the stream to open and the outcome expected; a case that still
    // reaches Read must give the original bytes.
    const struct {
        const char* what;
        std::function<void(Image&)> damage;
        const char* name;
        Outcome expected;
    } cases[] = {
        {"bad signature", [](Image& i) { i.bytes[0] = 'X'; }, "INDEX", Outcome::NoStorage},
        {"unknown sector size", [](Image& i) { i.bytes[30] = 10; }, "INDEX", Outcome::NoStorage},
        {"version 4 with small sectors", [](Image& i) { i.bytes[26] = 4; }, "INDEX", Outcome::NoStorage},
        {"bad mini sector size", [](Image& i) { i.bytes[32] = 7; }, "INDEX", Outcome::NoStorage},
        {"FAT cycle in a stream", [&](Image& i) { i.Set(i.FatEntry(largeSecond), largeStart); }, "ATTACH0000", Outcome::NoStream},
        {"FAT cycle leaves other streams", [&](Image& i) { i.Set(i.FatEntry(largeSecond), largeStart); }, "INDEX", Outcome::Read},
        {"stream start out of range", [](Image& i) { i.Set(i.Entry("ATTACH0000") + 116, 0xFFFFFF00u); }, "ATTACH0000", Outcome::NoStream},
        {"stream chain ends early", [&](Image& i) { i.Set(i.FatEntry(largeSecond), kEnd); }, "ATTACH0000", Outcome::NoStream},
        {"stream chain points past the file", [&](Image& i) { i.Set(i.FatEntry(largeStart), 0x00FFFFFFu); }, "ATTACH0000", Outcome::NoStream},
        {"stream of 2 GiB - 1", [](Image& i) { i.Set(i.Entry("ATTACH0000") + 120, 0x7FFFFFFFu); }, "ATTACH0000", Outcome::NoStream},
        {"stream of almost 4 GiB", [](Image& i) { i.Set(i.Entry("ATTACH0000") + 120, 0xFFFFFFF0u); }, "ATTACH0000", Outcome::NoStream},
        {"mini stream start out of range", [](Image& i) { i.Set(i.Entry("INDEX") + 116, 0xFFFFu); }, "INDEX", Outcome::NoStream},
        {"mini FAT cycle", [&](Image& i) { i.Set(i.MiniFatEntry(smallSecond), smallStart); }, "INDEX", Outcome::NoStream},
        {"mini FAT missing", [](Image& i) { i.Set(64, 0); }, "INDEX", Outcome::NoStream},
        {"mini FAT start out of range", [](Image& i) { i.Set(60, 0x0FFFFFFFu); }, "ATTACH0000", Outcome::NoStorage},
        {"absurd mini stream size", [](Image& i) { i.Set(i.Entry("Root Entry") + 120, 0x7FFFFFC0u); }, "INDEX", Outcome::NoStorage},
        {"directory chain loops", [](Image& i) { i.Set(i.FatEntry(i.Get(48)), i.Get(48)); }, "INDEX", Outcome::NoStorage},
        {"directory start out of range", [](Image& i) { i.Set(48, 0x10000u); }, "INDEX", Outcome::NoStorage},
        {"root entry is no root", [](Image& i) { i.bytes[i.Entry("Root Entry") + 66] = 1; }, "INDEX", Outcome::NoStorage},
        {"FAT sector out of range", [](Image& i) { i.Set(76, 0x00FFFFFFu); }, "INDEX", Outcome::NoStorage},
        {"absurd FAT sector count", [](Image& i) { i.Set(44, 0xFFFFFFFFu); }, "ATTACH0000", Outcome::Read},
        {"absurd DIFAT sector count", [](Image& i) { i.Set(72, 0xFFFFFFFFu); }, "ATTACH0000", Outcome::Read},
        {"name length beyond the entry", [](Image& i) { i.bytes[i.Entry("ATTACH0000") + 64] = static_cast<char>(200); }, "ATTACH0000", Outcome::NoStream},
        {"stream entry turned unused", [](Image& i) { i.bytes[i.Entry("INDEX") + 66] = 0; }, "INDEX", Outcome::NoStream},
        {"directory tree loops on itself",
         [](Image& i) {
             // Makes ATTACH0000 its own left and right sibling (entry offsets 68 and 72) and the
             // root's child (offset 76), so looking up a missing name would circle this entry
             // forever unless the tree walk notices the loop.
             const size_t e = i.Entry("ATTACH0000");
             // Links hold an entry's index in the directory, which EntryId gives, while Entry
             // gives its byte offset.
             const uint32_t self = i.EntryId("ATTACH0000");
             i.Set(e + 68, self);
             i.Set(e + 72, self);
             const size_t r = i.Entry("Root Entry");
             i.Set(r + 76, self);
         },
         "NOT THERE", Outcome::NoStream},
        {"sibling link out of range", [](Image& i) { i.Set(i.Entry("ATTACH0000") + 68, 0x7FFFFFFFu); }, "NOT THERE", Outcome::NoStream},
    };
    for (const auto& c : cases) {
        // A fresh copy per case, so damages never add up across cases.
        Image image = base;
        c.damage(image);
        std::string data;
        const Outcome got = Open(image.bytes, c.name, &data);
        // Compared as int so a failure prints a readable number; gtest would print this enum as
        // raw bytes.
        EXPECT_EQ(static_cast<int>(got), static_cast<int>(c.expected)) << c.what;
        if (got == Outcome::Read) {
            // Reaching Read despite damage is accepted only with exactly the original bytes, as
            // for the absurd FAT and DIFAT counts.
            EXPECT_EQ(data, c.name == std::string("INDEX") ? kSmall : kLarge) << c.what;
        }
    }
}

TEST(DamagedStore, TruncatedFileNeverYieldsWrongBytes) {
    const Image base = MakeImage();
    int failures = 0;
    // Cuts the file at every multiple of 128 bytes, starting with an empty file, and opens both
    // streams from each cut.
    for (size_t cut = 0; cut < base.bytes.size(); cut += 128) {
        for (const char* name : {"INDEX", "ATTACH0000"}) {
            std::string data;
            const Outcome got = Open(base.bytes.substr(0, cut), name, &data);
            // A cut may still read if every sector a stream needs lies before it, but then the
            // bytes must match exactly.
            if (got == Outcome::Read) {
                EXPECT_EQ(data, name == std::string("INDEX") ? kSmall : kLarge) << "cut at " << cut;
            } else {
                ++failures;
            }
        }
    }
    // Keeps the test from passing when no cut is ever refused; the cut at 0 is an empty file,
    // which FilesThatAreNoUsableStoreGiveNoObject shows gives no storage.
    EXPECT_GT(failures, 0);
}

TEST(DamagedStore, ReadOfASectorCutShortByTheEndOfFileFails) {
    // The large stream's last sector is moved to a sector that begins inside the file but
    // ends beyond it: the stream opens, and reading up to that sector works, then fails.
    Image image = MakeImage();
    // Follows the large stream's chain until the sector whose FAT value is kEnd, remembering the
    // one before it.
    uint32_t sector = image.Get(image.Entry("ATTACH0000") + 116), previous = sector;
    while (image.Get(image.FatEntry(sector)) != kEnd) {
        previous = sector;
        sector = image.Get(image.FatEntry(sector));
    }
    ASSERT_EQ(image.bytes.size() % Image::ss, 0u);
    // With the size a whole number of sectors, size / 512 - 1 is the sector starting right at the
    // end of file: for 20 * 512 bytes, sector 19 at offset 10240; the 100 bytes added give it only
    // 100 of its 512 bytes.
    image.Set(image.FatEntry(previous), static_cast<uint32_t>(image.bytes.size() / Image::ss - 1));
    image.bytes += std::string(100, 'z');  // a partial last sector
    EXPECT_EQ(Open(image.bytes, "ATTACH0000"), Outcome::ReadFails);
    // INDEX's chain does not include the redirected sector, so it still reads fully.
    EXPECT_EQ(Open(image.bytes, "INDEX"), Outcome::Read);
}

TEST(DamagedStore, ManyEntriesSharingOneChainEachReadItWhileAllAreOpen) {
    // Every entry of a crafted directory points at the same long chain, which is cut into
    // pieces; the streams are all opened first and then read, out of order too.
    std::vector<StoreItem> items{{"INDEX", kSmall, ""}, {"ATTACH0000", kLarge, ""}};
    // Sixty extra one-byte streams whose entries are rewired below to point at the two existing
    // chains.
    constexpr int kShared = 60;
    for (int i = 1; i <= kShared; ++i) items.push_back({"S" + std::to_string(i), "x", ""});
    TempDir dir;
    WriteStore(dir.File("d.ATT"), items);
    Image image{ReadFile(dir.File("d.ATT"))};
    const size_t large = image.Entry("ATTACH0000"), small = image.Entry("INDEX");
    // Move the large stream's third sector to a new last sector of the file.
    ASSERT_EQ(image.bytes.size() % Image::ss, 0u);
    // The sector that starts at the current end of file, where a copy of the third sector is
    // appended.
    const uint32_t moved = static_cast<uint32_t>(image.bytes.size() / Image::ss - 1);
    ASSERT_LT(moved, 128u);  // its FAT entry lies in the first FAT sector
    const uint32_t second = image.Get(image.FatEntry(image.Get(large + 116)));
    const uint32_t third = image.Get(image.FatEntry(second));
    image.bytes += image.bytes.substr(Image::SectorOffset(third), Image::ss);
    // The copy takes the third sector's successor and the second sector then points to it, so the
    // chain skips the old third sector; its bytes become 'z', so reading from the old place would
    // give wrong data.
    image.Set(image.FatEntry(moved), image.Get(image.FatEntry(third)));
    image.Set(image.FatEntry(second), moved);
    image.bytes.replace(Image::SectorOffset(third), Image::ss, std::string(Image::ss, 'z'));
    for (int i = 1; i <= kShared; ++i) {
        const size_t e = image.Entry("S" + std::to_string(i));
        const size_t from = i % 2 ? large : small;  // odd ones share the large chain, even ones the mini chain
        // Copies the start sector (116) and size (120), so many entries share one chain.
        image.Set(e + 116, image.Get(from + 116));
        image.Set(e + 120, image.Get(from + 120));
    }
    WriteFile(dir.File("d.ATT"), image.bytes);

    auto storage = OpenStorageFile(dir.File("d.ATT"), kMode);
    ASSERT_NE(storage, nullptr);
    // All 60 streams are opened before any is read, so every read happens while all the others
    // sharing its chain are open.
    std::vector<std::unique_ptr<TDocFileStream>> streams;
    for (int i = 1; i <= kShared; ++i) {
        streams.push_back(storage->OpenStream("S" + std::to_string(i), kMode));
        ASSERT_NE(streams.back(), nullptr) << i;
    }
    for (int i = 1; i <= kShared; ++i) {
        TDocFileStream& stream = *streams[static_cast<size_t>(i - 1)];
        const std::string& want = i % 2 ? kLarge : kSmall;
        std::string got(want.size(), '\0');
        // The second half first, then the first half: the read goes back along the chain.
        const size_t half = want.size() / 2 + 7;
        ASSERT_EQ(stream.Seek(static_cast<int64_t>(half), mime::TSeekOrigin::soBeginning), static_cast<int64_t>(half));
        ASSERT_EQ(stream.Read(got.data() + half, static_cast<int64_t>(want.size() - half)),
                  static_cast<int64_t>(want.size() - half));
        ASSERT_EQ(stream.Seek(0, mime::TSeekOrigin::soBeginning), 0);
        ASSERT_EQ(stream.Read(got.data(), static_cast<int64_t>(half)), static_cast<int64_t>(half));
        ASSERT_EQ(got, want) << i;
    }
}
