// Reader of the compound-file format ("structured storage" files): header, FAT with its
// DIFAT, mini FAT and mini stream, and the directory entries of the root storage.
// Sectors of 512 (version 3) and 4096 bytes (version 4) are read.
//
// A damaged file never makes it read outside the file, loop, or allocate more than a
// small multiple of the file's size: every sector number is checked against the file,
// every chain is walked with a visited mark, and every size is checked against its chain.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "viewer/docfile_status.h"

namespace docfile {

// Where the bytes of one stream lie.
struct TStreamLocation {
    uint64_t size = 0;
    bool inMiniStream = false;
    // The stream's sectors (or mini sectors) in order, exactly as many as its size needs.
    std::vector<uint32_t> sectors;
};

// One loaded compound file. It reads from a file descriptor that it does not own and
// that must stay open while the object exists.
class TCompoundFile {
public:
    // Checks the header and loads the FAT, the mini FAT and the root entry.
    // STG_E_INVALIDHEADER when the file is no compound file, STG_E_DOCFILECORRUPT when
    // its tables are damaged, STG_E_READFAULT when it cannot be read.
    static TStatus Load(int fd, std::unique_ptr<TCompoundFile>& out);

    // Finds a stream directly in the root storage by its name (compared ignoring the case
    // of letters, as the format does). STG_E_FILENOTFOUND when there is none. The first
    // call walks the directory once and keeps the names, so later calls cost no reads.
    TStatus FindRootStream(const std::u16string& name, TStreamLocation& out) const;

    // Reads count bytes from offset of a located stream; the range must lie in the stream.
    TStatus ReadStream(const TStreamLocation& stream, uint64_t offset, void* buffer, size_t count) const;

private:
    TCompoundFile() = default;

    TStatus ReadAt(uint64_t offset, void* buffer, size_t count) const;
    TStatus ReadDirectoryEntry(uint32_t id, unsigned char (&entry)[128]) const;
    uint64_t EntrySize(const unsigned char (&entry)[128]) const;
    TStatus ReadSectors(const std::vector<uint32_t>& sectors, uint32_t unit, uint64_t offset, void* buffer,
                        size_t count, bool mini) const;

    int fd_ = -1;
    uint64_t fileSize_ = 0;
    uint16_t majorVersion_ = 3;
    uint32_t sectorSize_ = 512;
    uint32_t sectorCount_ = 0;  // sectors that begin inside the file
    uint32_t miniCutoff_ = 4096;
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    std::vector<uint32_t> directorySectors_;
    uint32_t directoryEntries_ = 0;
    TStreamLocation miniStream_;  // the root entry's stream, which holds the mini sectors
    uint32_t miniSectorCount_ = 0;
    uint32_t rootChild_ = 0xFFFFFFFFu;

    // The root's streams by case-folded name, from one walk of the directory tree: a store
    // index can name many streams, and a walk for each would be quadratic in the file.
    struct TRootEntry {
        uint64_t size;
        uint32_t start;
    };
    void IndexRootStreams() const;
    mutable bool rootIndexed_ = false;
    mutable bool rootTreeDamaged_ = false;  // the walk stopped at an entry it could not read
    mutable std::unordered_map<std::u16string, TRootEntry> rootStreams_;
};

}  // namespace docfile
