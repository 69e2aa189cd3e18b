/*
 * Adapts the compound-file storage layer to the shared TStream interface: OpenStorageFile opens a
 * storage, TDocFileStorage opens streams of it, and each TDocFileStream forwards Read, Write, Seek
 * and SetSize to its storage stream. Each operation shown clears the object's error text first,
 * and CheckResult stores the status text on failure, so ErrorText describes only the latest
 * operation. Offsets and sizes outside the signed 32-bit range raise ERangeError.
 */
#include "store/docfile.h"

#include <algorithm>
#include <limits>

namespace docfile {

namespace {

constexpr const char* kStreamIsNil = "Stream is nil";
constexpr const char* kStorageIsNil = "Storage is nil";

// Range test that Seek and SetSize apply before touching the stream.
bool FitsInt32(int64_t value) {
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

}  // namespace

std::unique_ptr<TDocFileStorage> OpenStorageFile(const std::string& path, uint32_t mode) {
    std::shared_ptr<TCompoundStorage> storage;
    // A failing open yields no object and no error text; the status is dropped.
    if (Failed(TCompoundStorage::Open(path, mode, storage))) return nullptr;
    return std::make_unique<TDocFileStorage>(std::move(storage));
}

TDocFileStorage::TDocFileStorage(std::shared_ptr<TCompoundStorage> storage)
    : FStorage(std::move(storage)), FErrorText(FStorage ? "" : kStorageIsNil) {}

std::unique_ptr<TDocFileStream> TDocFileStorage::OpenStream(const std::string& name, uint32_t mode) {
    if (!FStorage) {
        FErrorText = kStorageIsNil;
        return nullptr;
    }
    FErrorText.clear();
    std::shared_ptr<TCompoundStream> stream;
    if (!CheckResult(FStorage->OpenStream(name, mode, stream))) return nullptr;
    return std::make_unique<TDocFileStream>(std::move(stream));
}

bool TDocFileStorage::CheckResult(TStatus status) {
    if (!Failed(status)) return true;
    FErrorText = StatusText(status);
    return false;
}

TDocFileStream::TDocFileStream(std::shared_ptr<TCompoundStream> stream)
    : FStream(std::move(stream)), FErrorText(FStream ? "" : "Stream is nil!") {}

bool TDocFileStream::CheckResult(TStatus status) {
    if (!Failed(status)) return true;
    FErrorText = StatusText(status);
    return false;
}

int64_t TDocFileStream::Read(void* buffer, int64_t count) {
    if (!FStream) {
        FErrorText = kStreamIsNil;
        return -1;
    }
    FErrorText.clear();
    // A negative count would read without bound into the buffer; it reads nothing.
    const auto n = static_cast<uint32_t>(std::clamp<int64_t>(count, 0, std::numeric_limits<int32_t>::max()));
    uint32_t read = 0;
    if (!CheckResult(FStream->Read(buffer, n, &read))) return -1;
    return read;
}

int64_t TDocFileStream::Write(const void* buffer, int64_t count) {
    if (!FStream) {
        FErrorText = kStreamIsNil;
        return -1;
    }
    FErrorText.clear();
    const auto n = static_cast<uint32_t>(std::clamp<int64_t>(count, 0, std::numeric_limits<int32_t>::max()));
    uint32_t written = 0;
    if (!CheckResult(FStream->Write(buffer, n, &written))) return -1;
    return written;
}

int64_t TDocFileStream::Seek(int64_t offset, mime::TSeekOrigin origin) {
    // The range check comes before the null check, so even a nil stream raises for an oversized
    // offset.
    if (!FitsInt32(offset)) throw ERangeError("Range check error");
    if (!FStream) {
        FErrorText = kStreamIsNil;
        return -1;
    }
    FErrorText.clear();
    uint64_t position = 0;
    // The enum values 0, 1 and 2 of the origin are passed through as the storage's origin
    // numbering.
    if (!CheckResult(FStream->Seek(offset, static_cast<uint32_t>(origin), &position))) return -1;
    // Only the low 32 bits of the new position are kept, read as a signed number.
    return static_cast<int32_t>(static_cast<uint32_t>(position));
}

void TDocFileStream::SetSize(int64_t newSize) {
    if (!FitsInt32(newSize)) throw ERangeError("Range check error");
    if (!FStream) {
        FErrorText = kStreamIsNil;
        return;
    }
    FErrorText.clear();
    if (!CheckResult(FStream->SetSize(static_cast<uint64_t>(newSize)))) return;
    // After a successful resize, a position beyond the new end is moved to it: size 100 with
    // position 150 ends at position 100.
    if (Position() > newSize) Seek(newSize, mime::TSeekOrigin::soBeginning);
}

}  // namespace docfile
