#include "store/docfile_format.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace docfile {

namespace {

constexpr uint32_t kMaxRegularSector = 0xFFFFFFFAu;
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;
constexpr uint64_t kUntilEnd = std::numeric_limits<uint64_t>::max();
constexpr uint32_t kHeaderSize = 512;
constexpr uint32_t kEntrySize = 128;
constexpr uint32_t kMiniSectorSize = 64;
constexpr uint32_t kHeaderFatEntries = 109;
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

enum EntryType : uint8_t { kUnused = 0, kStorage = 1, kStream = 2, kRoot = 5 };

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t U64(const unsigned char* p) { return U32(p) | (static_cast<uint64_t>(U32(p + 4)) << 32); }

uint64_t CeilDiv(uint64_t a, uint64_t b) { return a / b + (a % b != 0); }

// Walks a chain of sectors through table. With needed given, exactly that many sectors
// are taken (the chain must not end before); otherwise the chain is followed to its end
// mark. Every sector must be below limit and may appear once.
TStatus FollowChain(const std::vector<uint32_t>& table, uint32_t start, uint32_t limit, uint64_t needed,
                    std::vector<uint32_t>& out) {
    out.clear();
    if (needed == 0) return S_OK;
    if (needed != kUntilEnd && needed > limit) return STG_E_DOCFILECORRUPT;
    if (needed != kUntilEnd) out.reserve(static_cast<size_t>(needed));
    std::vector<bool> seen(limit, false);
    uint32_t current = start;
    while (true) {
        if (current == kEndOfChain && needed == kUntilEnd) break;
        if (current >= limit || seen[current]) return STG_E_DOCFILECORRUPT;
        seen[current] = true;
        out.push_back(current);
        if (out.size() == needed) break;
        if (current >= table.size()) return STG_E_DOCFILECORRUPT;
        current = table[current];
    }
    return S_OK;
}

// For every sector below limit, how many sectors the chain through table that starts
// there holds before it ends, leaves the range, or comes back to a sector it passed: the
// largest number of sectors a stream starting there may have. Linear in limit, as each
// sector is entered once (the table is a function, so paths only merge or close a loop).
std::vector<uint32_t> ChainReach(const std::vector<uint32_t>& table, uint32_t limit) {
    std::vector<uint32_t> reach(limit, 0);
    std::vector<uint8_t> state(limit, 0);  // 0 not entered, 1 on the current path, 2 done
    std::vector<uint32_t> path;
    for (uint32_t first = 0; first < limit; ++first) {
        if (state[first] != 0) continue;
        path.clear();
        uint32_t current = first;
        while (current < limit && state[current] == 0) {
            state[current] = 1;
            path.push_back(current);
            current = current < table.size() ? table[current] : kNoEntry;
        }
        uint32_t base = 0;  // reach of the sector the path runs into (0: none)
        if (current < limit && state[current] == 1) {
            // The path closed a loop: every sector on it reaches the whole loop.
            const size_t at = static_cast<size_t>(std::find(path.begin(), path.end(), current) - path.begin());
            base = static_cast<uint32_t>(path.size() - at);
            for (size_t k = at; k < path.size(); ++k) {
                reach[path[k]] = base;
                state[path[k]] = 2;
            }
            path.resize(at);
        } else if (current < limit) {
            base = reach[current];
        }
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            reach[*it] = ++base;
            state[*it] = 2;
        }
    }
    return reach;
}

// True when a chain from start holds the needed number of sectors.
bool ChainHolds(const std::vector<uint32_t>& reach, uint32_t start, uint64_t needed) {
    return needed == 0 || (start < reach.size() && reach[start] >= needed);
}

// The index-th sector of a chain that ChainHolds vouched for, walked on from the cursor.
uint32_t SectorOf(const std::vector<uint32_t>& table, TStreamLocation& stream, uint64_t index) {
    if (index < stream.cursorIndex) {
        stream.cursorIndex = 0;
        stream.cursorSector = stream.start;
    }
    while (stream.cursorIndex < index) {
        stream.cursorSector = table[stream.cursorSector];
        ++stream.cursorIndex;
    }
    return stream.cursorSector;
}

// The simple upper-casing that the format uses for comparing names: ASCII, Latin-1,
// Greek and Cyrillic letters.
char16_t FoldCase(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF) return 0x178;
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
    return c;
}

// The entry's name with its letters folded; false for a name length the entry cannot hold.
bool FoldedName(const unsigned char (&entry)[128], std::u16string& out) {
    const uint16_t bytes = U16(entry + 64);
    if (bytes < 2 || bytes > 64 || bytes % 2 != 0) return false;
    out.resize(bytes / 2 - 1);
    for (size_t i = 0; i < out.size(); ++i) out[i] = FoldCase(static_cast<char16_t>(U16(entry + 2 * i)));
    return true;
}

}  // namespace

TStatus TCompoundFile::ReadAt(uint64_t offset, void* buffer, size_t count) const {
    auto* out = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return STG_E_READFAULT;
        const ssize_t n = ::pread(fd_, out, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return STG_E_READFAULT;
        out += n;
        offset += static_cast<uint64_t>(n);
        count -= static_cast<size_t>(n);
    }
    return S_OK;
}

TStatus TCompoundFile::Load(int fd, std::unique_ptr<TCompoundFile>& out) {
    out.reset();
    std::unique_ptr<TCompoundFile> file(new TCompoundFile());
    file->fd_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return STG_E_READFAULT;
    file->fileSize_ = static_cast<uint64_t>(st.st_size);
    if (file->fileSize_ < kHeaderSize) return STG_E_INVALIDHEADER;

    unsigned char header[kHeaderSize];
    if (TStatus s = file->ReadAt(0, header, sizeof header); Failed(s)) return s;
    if (std::memcmp(header, kSignature, sizeof kSignature) != 0) return STG_E_INVALIDHEADER;
    file->majorVersion_ = U16(header + 26);
    const uint16_t byteOrder = U16(header + 28);
    const uint16_t sectorShift = U16(header + 30);
    const uint16_t miniShift = U16(header + 32);
    if (byteOrder != 0xFFFE || miniShift != 6) return STG_E_INVALIDHEADER;
    if (!((file->majorVersion_ == 3 && sectorShift == 9) || (file->majorVersion_ == 4 && sectorShift == 12)))
        return STG_E_INVALIDHEADER;

    const uint32_t ss = 1u << sectorShift;
    file->sectorSize_ = ss;
    const uint64_t sectors = file->fileSize_ > ss ? CeilDiv(file->fileSize_ - ss, ss) : 0;
    file->sectorCount_ = static_cast<uint32_t>(std::min<uint64_t>(sectors, uint64_t{kMaxRegularSector} + 1));
    const uint32_t fatSectorsInHeader = U32(header + 44);
    const uint32_t firstDirectory = U32(header + 48);
    file->miniCutoff_ = U32(header + 56);
    const uint32_t firstMiniFat = U32(header + 60);
    const uint32_t miniFatSectors = U32(header + 64);
    const uint32_t firstDifat = U32(header + 68);
    const uint32_t perSector = ss / 4;

    // Only the FAT sectors that describe sectors of this file are loaded, which bounds
    // the table by the file's size whatever the header claims.
    const uint64_t fatNeeded = std::min<uint64_t>(fatSectorsInHeader, CeilDiv(file->sectorCount_, perSector));
    std::vector<uint32_t> fatSectors;
    fatSectors.reserve(static_cast<size_t>(fatNeeded));
    for (uint32_t i = 0; i < kHeaderFatEntries && fatSectors.size() < fatNeeded; ++i)
        fatSectors.push_back(U32(header + 76 + 4 * i));
    if (fatSectors.size() < fatNeeded) {
        std::vector<bool> seen(file->sectorCount_, false);
        std::vector<unsigned char> difat(ss);
        uint32_t current = firstDifat;
        while (fatSectors.size() < fatNeeded) {
            if (current >= file->sectorCount_ || seen[current]) return STG_E_DOCFILECORRUPT;
            seen[current] = true;
            if (TStatus s = file->ReadAt((uint64_t{current} + 1) * ss, difat.data(), ss); Failed(s))
                return STG_E_DOCFILECORRUPT;
            for (uint32_t i = 0; i + 1 < perSector && fatSectors.size() < fatNeeded; ++i)
                fatSectors.push_back(U32(difat.data() + 4 * i));
            current = U32(difat.data() + 4 * (perSector - 1));
        }
    }
    file->fat_.resize(fatSectors.size() * perSector);
    std::vector<unsigned char> sector(ss);
    for (size_t i = 0; i < fatSectors.size(); ++i) {
        if (fatSectors[i] >= file->sectorCount_) return STG_E_DOCFILECORRUPT;
        if (Failed(file->ReadAt((uint64_t{fatSectors[i]} + 1) * ss, sector.data(), ss))) return STG_E_DOCFILECORRUPT;
        for (uint32_t k = 0; k < perSector; ++k) file->fat_[i * perSector + k] = U32(sector.data() + 4 * k);
    }

    if (Failed(FollowChain(file->fat_, firstDirectory, file->sectorCount_, kUntilEnd, file->directorySectors_)) ||
        file->directorySectors_.empty())
        return STG_E_DOCFILECORRUPT;
    file->directoryEntries_ = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{file->directorySectors_.size()} * (ss / kEntrySize), kNoEntry));

    unsigned char root[kEntrySize];
    if (Failed(file->ReadDirectoryEntry(0, root)) || root[66] != kRoot) return STG_E_DOCFILECORRUPT;
    file->rootChild_ = U32(root + 76);

    // The root entry's stream holds the mini sectors of all small streams.
    const uint64_t miniStreamSize = file->EntrySize(root);
    if (Failed(FollowChain(file->fat_, U32(root + 116), file->sectorCount_, CeilDiv(miniStreamSize, ss),
                           file->miniStreamSectors_)))
        return STG_E_DOCFILECORRUPT;
    file->miniSectorCount_ = static_cast<uint32_t>(CeilDiv(miniStreamSize, kMiniSectorSize));

    const uint64_t miniFatNeeded = std::min<uint64_t>(miniFatSectors, CeilDiv(file->miniSectorCount_, perSector));
    std::vector<uint32_t> miniFatChain;
    if (Failed(FollowChain(file->fat_, firstMiniFat, file->sectorCount_, miniFatNeeded, miniFatChain)))
        return STG_E_DOCFILECORRUPT;
    file->miniFat_.resize(miniFatChain.size() * perSector);
    for (size_t i = 0; i < miniFatChain.size(); ++i) {
        if (Failed(file->ReadAt((uint64_t{miniFatChain[i]} + 1) * ss, sector.data(), ss))) return STG_E_DOCFILECORRUPT;
        for (uint32_t k = 0; k < perSector; ++k) file->miniFat_[i * perSector + k] = U32(sector.data() + 4 * k);
    }

    file->fatReach_ = ChainReach(file->fat_, file->sectorCount_);
    file->miniFatReach_ = ChainReach(file->miniFat_, file->miniSectorCount_);
    file->IndexRootStreams();
    out = std::move(file);
    return S_OK;
}

TStatus TCompoundFile::ReadDirectoryEntry(uint32_t id, unsigned char (&entry)[128]) const {
    if (id >= directoryEntries_) return STG_E_DOCFILECORRUPT;
    const uint32_t perSector = sectorSize_ / kEntrySize;
    const uint64_t offset =
        (uint64_t{directorySectors_[id / perSector]} + 1) * sectorSize_ + uint64_t{id % perSector} * kEntrySize;
    return Failed(ReadAt(offset, entry, kEntrySize)) ? STG_E_DOCFILECORRUPT : S_OK;
}

uint64_t TCompoundFile::EntrySize(const unsigned char (&entry)[128]) const {
    // Version 3 files keep only 32 bits of size; writers may leave the high half unset.
    return majorVersion_ == 3 ? U32(entry + 120) : U64(entry + 120);
}

void TCompoundFile::IndexRootStreams() {
    // The root's children form a tree through left and right links; it is walked whole,
    // each entry once, so a damaged tree that links back on itself still ends.
    std::vector<bool> seen(directoryEntries_, false);
    std::vector<uint32_t> pending{rootChild_};
    unsigned char entry[kEntrySize];
    std::u16string name;
    while (!pending.empty()) {
        const uint32_t id = pending.back();
        pending.pop_back();
        if (id >= directoryEntries_ || seen[id]) continue;
        seen[id] = true;
        if (Failed(ReadDirectoryEntry(id, entry))) {
            directoryFault_ = true;
            return;
        }
        const uint8_t type = entry[66];
        if (type != kStorage && type != kStream) continue;
        pending.push_back(U32(entry + 68));
        pending.push_back(U32(entry + 72));
        if (type == kStream && FoldedName(entry, name)) rootStreams_.emplace(name, id);
    }
}

TStatus TCompoundFile::FindRootStream(const std::u16string& name, TStreamLocation& out) const {
    std::u16string key(name.size(), u'\0');
    std::transform(name.begin(), name.end(), key.begin(), FoldCase);
    const auto found = rootStreams_.find(key);
    if (found == rootStreams_.end()) return directoryFault_ ? STG_E_DOCFILECORRUPT : STG_E_FILENOTFOUND;

    unsigned char entry[kEntrySize];
    if (Failed(ReadDirectoryEntry(found->second, entry))) return STG_E_DOCFILECORRUPT;
    TStreamLocation location;
    location.size = EntrySize(entry);
    location.inMiniStream = location.size < miniCutoff_;
    location.start = U32(entry + 116);
    location.cursorSector = location.start;
    const bool holds = location.inMiniStream
                           ? ChainHolds(miniFatReach_, location.start, CeilDiv(location.size, kMiniSectorSize))
                           : ChainHolds(fatReach_, location.start, CeilDiv(location.size, sectorSize_));
    if (!holds) return STG_E_DOCFILECORRUPT;
    out = location;
    return S_OK;
}

TStatus TCompoundFile::ReadMiniStream(uint64_t offset, void* buffer, size_t count) const {
    auto* out = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        const uint64_t index = offset / sectorSize_;
        const uint32_t within = static_cast<uint32_t>(offset % sectorSize_);
        if (index >= miniStreamSectors_.size()) return STG_E_READFAULT;
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(sectorSize_ - within, count));
        const uint64_t position = (uint64_t{miniStreamSectors_[index]} + 1) * sectorSize_ + within;
        if (TStatus s = ReadAt(position, out, piece); Failed(s)) return s;
        out += piece;
        offset += piece;
        count -= piece;
    }
    return S_OK;
}

TStatus TCompoundFile::ReadStream(TStreamLocation& stream, uint64_t offset, void* buffer, size_t count) const {
    if (offset > stream.size || count > stream.size - offset) return STG_E_INVALIDPARAMETER;
    const bool mini = stream.inMiniStream;
    const std::vector<uint32_t>& table = mini ? miniFat_ : fat_;
    const uint32_t unit = mini ? kMiniSectorSize : sectorSize_;
    auto* out = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        const uint32_t first = SectorOf(table, stream, offset / unit);
        const uint32_t within = static_cast<uint32_t>(offset % unit);
        // Neighbouring sectors are read in one go. The range lies in the stream, so the
        // chain goes on wherever more bytes are wanted.
        uint64_t span = unit - within;
        while (span < count && stream.cursorSector < table.size() &&
               table[stream.cursorSector] == stream.cursorSector + 1) {
            ++stream.cursorSector;
            ++stream.cursorIndex;
            span += unit;
        }
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(span, count));
        const uint64_t position = uint64_t{first} * unit + within;
        const TStatus s = mini ? ReadMiniStream(position, out, piece) : ReadAt(position + sectorSize_, out, piece);
        if (Failed(s)) return s;
        out += piece;
        offset += piece;
        count -= piece;
    }
    return S_OK;
}

}  // namespace docfile
