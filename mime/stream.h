// Byte streams: the seekable stream that part bodies, the attachment store and
// the text utilities share, and an in-memory implementation of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mime {

// Raised by ReadBuffer/WriteBuffer when a stream delivers fewer bytes than asked.
class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
public:
    virtual ~TStream() = default;

    // Reads up to count bytes at the current position; returns how many were read
    // (fewer at the end of the stream, -1 when the stream fails).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes count bytes at the current position; returns how many were written.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Moves the position and returns the new one (-1 when the stream refuses).
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size();
    virtual void SetSize(int64_t newSize) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }

    // All-or-nothing forms: "Stream read error" / "Stream write error" when short.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    // Copies count bytes from source's current position; count 0 copies the whole
    // source from its start. Returns the number of bytes copied.
    int64_t CopyFrom(TStream& source, int64_t count);
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string data) : data_(std::move(data)) {}

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }
    void SetSize(int64_t newSize) override;

    // Empties the stream and gives its memory back.
    void Clear() {
        std::string().swap(data_);
        pos_ = 0;
    }
    // The whole content, independent of the position.
    const std::string& Data() const { return data_; }
    std::string& Data() { return data_; }

private:
    std::string data_;
    int64_t pos_ = 0;
};

// The bytes of a whole file, held in one block of memory that nothing wrote
// before the file's bytes (no zero fill, no copy).
class TFileBytes {
public:
    TFileBytes() = default;
    ~TFileBytes();
    TFileBytes(TFileBytes&& other) noexcept;
    TFileBytes& operator=(TFileBytes&& other) noexcept;
    TFileBytes(const TFileBytes&) = delete;
    TFileBytes& operator=(const TFileBytes&) = delete;

    const char* Data() const { return FData; }
    std::size_t Size() const { return FSize; }
    std::string_view View() const { return {FData, FSize}; }

private:
    friend TFileBytes ReadFileBytes(const std::string& path, const std::function<void(std::string_view, std::size_t)>& progress);
    // Room for capacity bytes, of which none are set yet.
    explicit TFileBytes(std::size_t capacity);
    char* Room() { return FData; }
    void Free();

    char* FData = nullptr;
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
    bool FMapped = false;  // a page mapping of its own rather than heap memory
};

// Called as a file's bytes arrive: all bytes so far, and the size of the
// block they are read into (a file that outgrows it moves to a larger one).
using TReadProgress = std::function<void(std::string_view soFar, std::size_t capacity)>;

// Reads a whole file into memory of its size (a file that grows meanwhile is
// read to its end): in one read, or with progress in pieces of a megabyte,
// each handed to progress while it is fresh in the cache. Raises
// std::runtime_error "Cannot open file "PATH". REASON" or "Cannot read file ...".
TFileBytes ReadFileBytes(const std::string& path, const TReadProgress& progress = {});

}  // namespace mime
