/*
 * Byte-stream helpers built only on the virtual Read, Write and Seek, so they serve every
 * subclass; an in-memory stream over a std::string with its own position; and whole-file loading.
 * ReadFileBytes sizes a TFileBytes block from fstat, doubles it when the file outgrows it, and
 * fills it through friend access to its raw room and size. Free releases the block with munmap or
 * delete[], according to how it was obtained.
 */
#include "mime/stream.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace mime {

// Seeks to the end and back, so the caller's position is unchanged afterwards.
int64_t TStream::Size() {
    const int64_t pos = Seek(0, TSeekOrigin::soCurrent);
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
    // Counts of zero or less succeed without calling Read; a short read, including -1, raises.
    if (count > 0 && Read(buffer, count) != count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count > 0 && Write(buffer, count) != count) throw EStreamError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    // Rewinding first makes a count of 0 copy from byte 0, whatever the source's position was.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    const int64_t total = count;
    // One reused buffer of at most 1 MiB: a 2.5 MiB copy runs as 1, 1 and 0.5 MiB. A negative
    // count gets a one-byte buffer and skips the loop.
    std::vector<char> chunk(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(count, 1), 1 << 20)));
    while (count > 0) {
        const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(chunk.size()));
        source.ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.data(), n);
        count -= n;
    }
    return total;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    // A position past the end, which Seek allows, reads nothing.
    if (count <= 0 || pos_ >= Size()) return 0;
    const int64_t n = std::min(count, Size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const auto end = static_cast<size_t>(pos_ + count);
    // Writing past the end grows the string, and std::string::resize fills any gap before the
    // position with zero bytes.
    if (end > data_.size()) data_.resize(end);
    std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
    pos_ += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = 0;
    if (origin == TSeekOrigin::soCurrent) base = pos_;
    if (origin == TSeekOrigin::soEnd) base = Size();
    const int64_t target = base + offset;
    // Only a target before the start is refused; a target past the end is kept.
    if (target < 0) return -1;
    pos_ = target;
    return pos_;
}

void TMemoryStream::SetSize(int64_t newSize) {
    data_.resize(static_cast<size_t>(std::max<int64_t>(newSize, 0)));
    pos_ = std::min(pos_, Size());
}

namespace {

// From this size on a file gets pages of its own, handed over filled in one
// step rather than faulted in one by one as the read reaches them.
constexpr std::size_t kMappedFrom = 1 << 20;

}  // namespace

// A capacity of 0 becomes 1, so a block is still allocated and the doubling in ReadFileBytes grows
// from a nonzero size.
TFileBytes::TFileBytes(std::size_t capacity) : FCapacity(std::max<std::size_t>(capacity, 1)) {
    if (FCapacity >= kMappedFrom) {
        void* pages = ::mmap(nullptr, FCapacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (pages != MAP_FAILED) {
            FData = static_cast<char*>(pages);
            FMapped = true;
            return;
        }
    }
    // Below 1 MiB, or when the mapping fails, the block comes from new char[] without an
    // initializer, so its bytes are left unset.
    FData = new char[FCapacity];
}

TFileBytes::~TFileBytes() { Free(); }

TFileBytes::TFileBytes(TFileBytes&& other) noexcept
    : FData(std::exchange(other.FData, nullptr)),
      FSize(std::exchange(other.FSize, 0)),
      FCapacity(std::exchange(other.FCapacity, 0)),
      FMapped(std::exchange(other.FMapped, false)) {}

TFileBytes& TFileBytes::operator=(TFileBytes&& other) noexcept {
    if (this != &other) {
        Free();
        FData = std::exchange(other.FData, nullptr);
        FSize = std::exchange(other.FSize, 0);
        FCapacity = std::exchange(other.FCapacity, 0);
        FMapped = std::exchange(other.FMapped, false);
    }
    return *this;
}

void TFileBytes::Free() {
    if (!FData) return;
    if (FMapped)
        ::munmap(FData, FCapacity);
    else
        delete[] FData;
    FData = nullptr;
    FSize = FCapacity = 0;
    FMapped = false;
}

TFileBytes ReadFileBytes(const std::string& path, const TReadProgress& progress) {
    const auto fail = [&path](const char* what) {
        throw std::runtime_error(std::string(what) + " \"" + path + "\". " + std::strerror(errno));
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("Cannot open file");
    // Closes the descriptor on every exit from the function, including the throws from fail.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    std::size_t capacity = 64 * 1024;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        capacity = static_cast<std::size_t>(st.st_size) + 1;  // one more, to meet the end at once
    TFileBytes bytes(capacity);
    for (;;) {
        if (bytes.FSize == bytes.FCapacity) {
            // The file grew, or is no regular file: a larger block, copied once.
            TFileBytes larger(bytes.FCapacity * 2);
            std::memcpy(larger.Room(), bytes.Data(), bytes.FSize);
            larger.FSize = bytes.FSize;
            bytes = std::move(larger);
        }
        constexpr std::size_t kPiece = 1 << 20;
        const std::size_t room = bytes.FCapacity - bytes.FSize;
        // With a progress callback each read is capped at 1 MiB, so progress runs after each
        // piece. Without one, the whole remaining room is requested.
        const ssize_t n = ::read(fd, bytes.Room() + bytes.FSize, progress ? std::min(room, kPiece) : room);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Cannot read file");
        }
        if (n == 0) break;
        bytes.FSize += static_cast<std::size_t>(n);
        if (progress) progress(bytes.View(), bytes.FCapacity);
    }
    return bytes;
}

}  // namespace mime
