// Reader of the compound-file format ("structured storage" files): header, FAT with its
// DIFAT, mini FAT and mini stream, and the directory entries of the root storage.
// Sectors of 512 (version 3) and 4096 bytes (version 4) are read.
//
// A damaged file never makes it read outside the file, loop, or allocate more than a
// small multiple of the file's size: every sector number is checked against the file,
// every chain is walked with a visited mark, and every size is checked against its chain.
// Opening a stream costs no walk of the directory or of the stream's chain, and an open
// stream holds no copy of its chain, so many streams that share one long chain, or a
// long list of names looked up in a large directory, stay linear in the file's size.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/docfile_status.h"

namespace docfile {

// Where the bytes of one stream lie: its first sector (or mini sector), whose chain is
// known to hold as many sectors as the size needs, and where reading last stood in it.
struct TStreamLocation {
    uint64_t size = 0;
    bool inMiniStream = false;
    uint32_t start = 0xFFFFFFFEu;
    uint64_t cursorIndex = 0;   // the chain's cursorIndex-th sector (0-based) ...
    uint32_t cursorSector = 0;  // ... is this one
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
    // of letters, as the format does). STG_E_FILENOTFOUND when there is none.
    TStatus FindRootStream(const std::u16string& name, TStreamLocation& out) const;

    // Reads count bytes from offset of a located stream; the range must lie in the stream.
    // Moves the stream's cursor, so reading on from where the last read ended is cheap.
    TStatus ReadStream(TStreamLocation& stream, uint64_t offset, void* buffer, size_t count) const;

private:
    TCompoundFile() = default;

    TStatus ReadAt(uint64_t offset, void* buffer, size_t count) const;
    TStatus ReadDirectoryEntry(uint32_t id, unsigned char (&entry)[128]) const;
    uint64_t EntrySize(const unsigned char (&entry)[128]) const;
    TStatus ReadMiniStream(uint64_t offset, void* buffer, size_t count) const;
    void IndexRootStreams();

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
    std::vector<uint32_t> fatReach_;      // per sector: sectors its chain holds (see ChainReach)
    std::vector<uint32_t> miniFatReach_;  // the same per mini sector
    std::vector<uint32_t> miniStreamSectors_;  // the root entry's stream, which holds the mini sectors
    uint32_t miniSectorCount_ = 0;
    uint32_t rootChild_ = 0xFFFFFFFFu;
    // The streams of the root storage by folded name, each name's first entry in walk order.
    std::map<std::u16string, uint32_t> rootStreams_;
    bool directoryFault_ = false;  // the walk of the root's entries stopped at a read failure
};

}  // namespace docfile
