// Access to an attachment store: a compound file opened by path, and the streams that
// lie directly in its root storage, read through the shared stream interface.
//
// No operation raises an exception of its own: failures come back as no object, -1 or
// false, and the object keeps the text of its last failure (ErrorText()). The one
// exception is ERangeError from the 64-bit Seek and SetSize for a value that does not
// fit in 32 bits. Offsets, sizes and counts are 32-bit: streams of 2 GiB or more are
// not opened.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "mime/stream.h"
#include "store/docfile_storage.h"

namespace docfile {

// A seek offset or size outside the signed 32-bit range.
class ERangeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One opened stream. It keeps the compound file open (and locked) while it exists.
class TDocFileStream : public mime::TStream {
public:
    // An empty reference gives a stream whose every operation fails; ErrorText() is
    // then "Stream is nil!".
    explicit TDocFileStream(std::shared_ptr<TCompoundStream> stream);

    // Bytes read (fewer at the end, 0 there), or -1 on failure. A count of 0 or less
    // reads nothing; a count beyond 32 bits reads at most 2^31-1 bytes.
    int64_t Read(void* buffer, int64_t count) override;
    // Always -1: stores are never written through this layer.
    int64_t Write(const void* buffer, int64_t count) override;
    // Origin numbering as the storage's (0 start, 1 current, 2 end). Returns the new
    // position as a signed 32-bit number, -1 on failure (for instance before the start).
    // Raises ERangeError for an offset outside the signed 32-bit range.
    int64_t Seek(int64_t offset, mime::TSeekOrigin origin) override;
    // Refused by the storage layer, which never resizes: ErrorText() tells why. Raises
    // ERangeError for a size outside the signed 32-bit range.
    void SetSize(int64_t newSize) override;

    // True for a status that is no failure (positive codes included); otherwise keeps
    // the status's text in ErrorText() and gives false.
    bool CheckResult(TStatus status);
    const std::string& ErrorText() const { return FErrorText; }

private:
    std::shared_ptr<TCompoundStream> FStream;
    std::string FErrorText;
};

// One opened compound file.
class TDocFileStorage {
public:
    // An empty reference gives a storage that opens nothing; ErrorText() is then
    // "Storage is nil".
    explicit TDocFileStorage(std::shared_ptr<TCompoundStorage> storage);

    // Opens a stream of the root storage by its UTF-8 name (letter case ignored), with
    // the access mode passed on unchanged. No object when there is no such stream;
    // ErrorText() then says why.
    std::unique_ptr<TDocFileStream> OpenStream(const std::string& name, uint32_t mode);

    bool CheckResult(TStatus status);
    const std::string& ErrorText() const { return FErrorText; }

private:
    std::shared_ptr<TCompoundStorage> FStorage;
    std::string FErrorText;
};

// Opens an existing compound file with an access mode of STGM_* flags; the viewer passes
// STGM_READWRITE | STGM_SHARE_EXCLUSIVE, which holds an exclusive lock on the file for as
// long as the storage (or a stream of it) exists. No object, silently, when the file is
// missing, no compound file, damaged, read-only for write access, or locked elsewhere.
std::unique_ptr<TDocFileStorage> OpenStorageFile(const std::string& path, uint32_t mode);

}  // namespace docfile
