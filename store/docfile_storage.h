// The structured-storage layer over the compound-file reader: opening a compound file by
// path with an access mode, opening streams of its root storage by name, and reading
// and seeking them. Results are status codes, as the storage interfaces give them.
//
// The layer reads only. Writing and resizing a stream are refused with a failure status,
// so a user's store is never changed, whatever access mode it was opened with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "store/docfile_format.h"
#include "store/docfile_status.h"

namespace docfile {

// Access-mode flags.
inline constexpr uint32_t STGM_READ = 0x0;
inline constexpr uint32_t STGM_WRITE = 0x1;
inline constexpr uint32_t STGM_READWRITE = 0x2;
inline constexpr uint32_t STGM_SHARE_EXCLUSIVE = 0x10;
inline constexpr uint32_t STGM_SHARE_DENY_WRITE = 0x20;
inline constexpr uint32_t STGM_SHARE_DENY_READ = 0x30;
inline constexpr uint32_t STGM_SHARE_DENY_NONE = 0x40;
inline constexpr uint32_t STGM_DIRECT = 0x0;

// Seek origins; the numbering agrees with mime::TSeekOrigin.
inline constexpr uint32_t STREAM_SEEK_SET = 0;
inline constexpr uint32_t STREAM_SEEK_CUR = 1;
inline constexpr uint32_t STREAM_SEEK_END = 2;

class TOpenFile;

// One opened stream of a root storage. It keeps the file open while it exists.
class TCompoundStream {
public:
    TCompoundStream(std::shared_ptr<const TOpenFile> file, TStreamLocation location, bool writable);

    // Reads up to count bytes at the position; *read gets the number read (0 at the end).
    TStatus Read(void* buffer, uint32_t count, uint32_t* read);
    // Refused: the layer never writes (*written becomes 0).
    TStatus Write(const void* buffer, uint32_t count, uint32_t* written);
    // Moves the position; a position before the start is refused with
    // STG_E_INVALIDFUNCTION, one beyond the end is allowed (reads there give 0 bytes).
    TStatus Seek(int64_t move, uint32_t origin, uint64_t* newPosition);
    // Refused: the layer never changes a stream's size.
    TStatus SetSize(uint64_t newSize);

private:
    std::shared_ptr<const TOpenFile> file_;
    TStreamLocation location_;
    bool writable_;
    uint64_t position_ = 0;
};

// The root storage of an opened compound file.
class TCompoundStorage {
public:
    // Opens an existing compound file. Write access (STGM_WRITE or STGM_READWRITE) opens
    // the file for reading and writing and is refused for a file without any write
    // permission bit, also for the superuser. STGM_SHARE_EXCLUSIVE and
    // STGM_SHARE_DENY_READ take an exclusive lock, as does STGM_SHARE_DENY_WRITE with
    // write access; every other mode takes a shared lock. The lock is non-blocking: a
    // conflicting lock of any other opener (this process included) fails the open with
    // STG_E_SHAREVIOLATION. The lock lasts while the storage or any of its streams exists.
    static TStatus Open(const std::string& path, uint32_t mode, std::shared_ptr<TCompoundStorage>& out);

    // Opens a stream directly in the root storage, by its UTF-8 name, compared ignoring
    // letter case. STG_E_FILENOTFOUND when there is none, STG_E_INVALIDNAME for a name
    // that is no UTF-8 or longer than 31 UTF-16 units, STG_E_ACCESSDENIED for write access
    // to a storage opened for reading, STG_E_INVALIDFUNCTION for a stream of 2 GiB or more.
    TStatus OpenStream(const std::string& name, uint32_t mode, std::shared_ptr<TCompoundStream>& out);

private:
    TCompoundStorage(std::shared_ptr<const TOpenFile> file, bool writable) : file_(std::move(file)), writable_(writable) {}

    std::shared_ptr<const TOpenFile> file_;
    bool writable_;
};

}  // namespace docfile
