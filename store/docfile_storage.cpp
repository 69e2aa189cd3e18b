/*
 * Opens a compound file by path, locks it and loads its tables, then hands out read-only streams
 * of its root storage. Open checks the mode, opens and stats the file, takes a flock lock and
 * loads the format into a TOpenFile. The storage and each of its streams share that TOpenFile, so
 * the descriptor and its lock stay until the last of them is gone. OpenStream converts the name to
 * UTF-16 and looks up the stream's location. Each stream keeps its own copy of that location, so
 * each has its own position and read cursor.
 */
#include "store/docfile_storage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace docfile {

// An open compound file: the descriptor, with its lock, and the loaded tables.
class TOpenFile {
public:
    explicit TOpenFile(int fd) : fd_(fd) {}
    // Runs when the last shared owner, the storage or any stream, releases it.
    ~TOpenFile() {
        if (fd_ >= 0) ::close(fd_);  // closing also releases the lock
    }
    TOpenFile(const TOpenFile&) = delete;
    TOpenFile& operator=(const TOpenFile&) = delete;

    int fd() const { return fd_; }
    // Set by TCompoundFile::Load in Open before any storage or stream can exist; every stream
    // reads through it.
    std::unique_ptr<TCompoundFile> format;

private:
    int fd_;
};

namespace {

// Value 3, both write bits at once, is refused as an invalid flag.
constexpr uint32_t kAccessMask = 0x3;
constexpr uint32_t kShareMask = 0x70;
// Streams larger than this are refused, so position and counts fit the 32-bit read counts.
constexpr uint64_t kLargestStream = 0x7FFFFFFFu;
// Counted in UTF-16 units, so a character above U+FFFF uses two of them.
constexpr size_t kLongestName = 31;

// A path that is missing maps to not found; every other errno, EACCES or EISDIR for example, maps
// to access denied.
TStatus StatusOfErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
            return STG_E_FILENOTFOUND;
        case ENOMEM:
            return STG_E_INSUFFICIENTMEMORY;
        default:
            return STG_E_ACCESSDENIED;
    }
}

// Any one of the three write bits counts, whether or not it applies to the caller.
bool HasWritePermission(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0; }

// UTF-8 to UTF-16; false for bytes that are no well-formed UTF-8.
bool Utf8ToUtf16(const std::string& in, std::u16string& out) {
    out.clear();
    for (size_t i = 0; i < in.size();) {
        const auto b = static_cast<unsigned char>(in[i]);
        uint32_t cp;
        size_t len;
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            cp = b & 0x1F;
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            cp = b & 0x0F;
            len = 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            cp = b & 0x07;
            len = 4;
        } else {
            // Lead bytes C0, C1 and F5 to FF, and stray continuation bytes 80 to BF, fail here; C0
            // and C1 could only start overlong forms.
            return false;
        }
        if (in.size() - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(in[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Rejects overlong three- and four-byte forms, code points above U+10FFFF and encoded
        // surrogates; E0 80 80 gives cp 0, below 0x800, so it fails.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        // U+1F600 becomes 0xF600 after the subtraction, then D800+0x3D = D83D and DC00+0x200 =
        // DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return true;
}

}  // namespace

TStatus TCompoundStorage::Open(const std::string& path, uint32_t mode, std::shared_ptr<TCompoundStorage>& out) {
    out.reset();
    const uint32_t access = mode & kAccessMask;
    const uint32_t share = mode & kShareMask;
    // A share value of 0, with no share flag, passes; values above 0x40 do not.
    if (access == kAccessMask || share > STGM_SHARE_DENY_NONE) return STG_E_INVALIDFLAG;
    const bool writable = access != STGM_READ;

    // No blocking on a FIFO or device: only regular files are taken.
    const int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return StatusOfErrno(errno);
    // Wrapped at once so that each early return below closes the descriptor.
    auto file = std::make_shared<TOpenFile>(fd);

    struct stat st {};
    if (::fstat(fd, &st) != 0) return StatusOfErrno(errno);
    if (!S_ISREG(st.st_mode)) return STG_E_FILENOTFOUND;
    // The superuser may open any file for writing; a file that nobody may write is
    // read-only all the same.
    if (writable && !HasWritePermission(st)) return STG_E_ACCESSDENIED;

    // STGM_READ|STGM_SHARE_DENY_WRITE takes a shared lock; STGM_WRITE|STGM_SHARE_DENY_WRITE takes
    // an exclusive one.
    const bool exclusive = share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_READ ||
                           (share == STGM_SHARE_DENY_WRITE && writable);
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? STG_E_SHAREVIOLATION : STG_E_LOCKVIOLATION;
    // With the lock held, blocking mode is restored so that later reads wait normally; if F_GETFL
    // fails the flag stays set.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

    if (TStatus s = TCompoundFile::Load(fd, file->format); Failed(s)) return s;
    // The constructor is private, so make_shared cannot reach it.
    out.reset(new TCompoundStorage(std::move(file), writable));
    return S_OK;
}

TStatus TCompoundStorage::OpenStream(const std::string& name, uint32_t mode, std::shared_ptr<TCompoundStream>& out) {
    out.reset();
    const uint32_t access = mode & kAccessMask;
    if (access == kAccessMask || (mode & kShareMask) > STGM_SHARE_DENY_NONE) return STG_E_INVALIDFLAG;
    // Read access is always allowed; write access needs a storage opened writable.
    if (access != STGM_READ && !writable_) return STG_E_ACCESSDENIED;
    std::u16string wide;
    if (!Utf8ToUtf16(name, wide) || wide.empty() || wide.size() > kLongestName) return STG_E_INVALIDNAME;

    TStreamLocation location;
    if (TStatus s = file_->format->FindRootStream(wide, location); Failed(s)) return s;
    if (location.size > kLargestStream) return STG_E_INVALIDFUNCTION;
    // The stream copies the location, so streams of one name each move their own cursor.
    out = std::make_shared<TCompoundStream>(file_, std::move(location), access != STGM_READ);
    return S_OK;
}

TCompoundStream::TCompoundStream(std::shared_ptr<const TOpenFile> file, TStreamLocation location, bool writable)
    : file_(std::move(file)), location_(std::move(location)), writable_(writable) {}

TStatus TCompoundStream::Read(void* buffer, uint32_t count, uint32_t* read) {
    if (read != nullptr) *read = 0;
    // Covers a position moved past the end by Seek: the call succeeds with 0 bytes.
    if (position_ >= location_.size || count == 0) return S_OK;
    // Size 100, position 90, count 50 gives n = 10.
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(count, location_.size - position_));
    // On failure the position stays where it was and *read stays 0.
    if (TStatus s = file_->format->ReadStream(location_, position_, buffer, n); Failed(s)) return s;
    position_ += n;
    if (read != nullptr) *read = n;
    return S_OK;
}

TStatus TCompoundStream::Write(const void*, uint32_t, uint32_t* written) {
    if (written != nullptr) *written = 0;
    // The two refusals tell a stream opened for writing from one opened for reading.
    return writable_ ? STG_E_INVALIDFUNCTION : STG_E_ACCESSDENIED;
}

TStatus TCompoundStream::Seek(int64_t move, uint32_t origin, uint64_t* newPosition) {
    int64_t base;
    switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<int64_t>(position_); break;
        case STREAM_SEEK_END: base = static_cast<int64_t>(location_.size); break;
        default: return STG_E_INVALIDFUNCTION;
    }
    int64_t target;
    // SEEK_END on a 10-byte stream with move -11 gives -1 and is refused; the position keeps its
    // old value.
    if (__builtin_add_overflow(base, move, &target) || target < 0) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<uint64_t>(target);
    if (newPosition != nullptr) *newPosition = position_;
    return S_OK;
}

TStatus TCompoundStream::SetSize(uint64_t) { return writable_ ? STG_E_INVALIDFUNCTION : STG_E_ACCESSDENIED; }

}  // namespace docfile
