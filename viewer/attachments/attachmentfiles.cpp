#include "viewer/attachments/attachmentfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <random>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mime/headertext.h"
#include "viewer/common/qtext.h"

namespace viewer {

namespace {

std::string SystemMessage(int errorCode) { return std::generic_category().message(errorCode); }

// The absolute form of a path with "." and ".." resolved, as error messages show it.
std::string ExpandedPath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return path;
    return absolute.lexically_normal().string();
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports the outcome, so that a late write error is not lost.
    int Close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

void WriteAll(int fd, const char* data, int64_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(count));
        if (written < 0) {
            if (errno == EINTR) continue;
            throw EOSError(errno);
        }
        data += written;
        count -= written;
    }
}

// Copies the stream from offset 0 into an open file and closes it; with sync the bytes
// reach the disk before the file is closed.
void CopyStreamInto(FileDescriptor& file, mime::TStream& source, bool sync) {
    // A stream that cannot even say where it starts or ends has nothing to deliver.
    int64_t remaining = source.Seek(0, mime::TSeekOrigin::soBeginning) == 0 ? source.Size() : -1;
    if (remaining < 0) throw mime::EStreamError("Stream read error");
    std::vector<char> chunk(static_cast<size_t>(std::clamp<int64_t>(remaining, 1, 1 << 20)));
    while (remaining > 0) {
        const int64_t n = std::min<int64_t>(remaining, static_cast<int64_t>(chunk.size()));
        source.ReadBuffer(chunk.data(), n);
        WriteAll(file.get(), chunk.data(), n);
        remaining -= n;
    }
    if (sync && ::fsync(file.get()) != 0) throw EOSError(errno);
    if (file.Close() != 0) throw EOSError(errno);
}

// Creates a file of a new name of its own in the folder, for writing, and puts its name
// into name. The name starts with a dot, so that a file manager does not show the file
// while it is being written. Returns -1 with errno set when no file can be made.
int CreateScratchFile(int dir, mode_t mode, std::string& name) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char candidate[48];
        std::snprintf(candidate, sizeof candidate, ".caseway-%016llx.part", static_cast<unsigned long long>(random()));
        const int fd = ::openat(dir, candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;  // errno is EEXIST
}

// Renames from to to inside the folder: over whatever stands at to, or only where nothing
// does. Returns -1 with errno set on failure.
int RenameInFolder(int dir, const char* from, const char* to, bool replace) {
    if (replace) return ::renameat(dir, from, dir, to);
    if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system that does not take the flag: a hard link never replaces anything.
    if (::linkat(dir, from, dir, to, 0) == 0) {
        ::unlinkat(dir, from, 0);
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return -1;
    // Nor hard links: look, then rename.
    struct stat info {};
    if (::fstatat(dir, to, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(dir, from, dir, to);
}

// WriteStreamToFile inside an open folder: name is the file's name in it, path the whole
// path that error messages show, newFileMode the permissions of a file that replaces none
// (the process's umask applies).
void WriteInFolder(int dir, const std::string& name, const std::string& path, mime::TStream& source, bool replace,
                   mode_t newFileMode) {
    struct stat existing {};
    const bool exists = ::fstatat(dir, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISDIR(existing.st_mode)) throw EFCreateError(path, EISDIR);
    if (exists && !replace) throw EFCreateError(path, EEXIST);
    // A file the user may not write is not replaced either.
    if (exists && S_ISREG(existing.st_mode) && ::faccessat(dir, name.c_str(), W_OK, AT_EACCESS) != 0)
        throw EFCreateError(path, errno);
    std::string scratch;
    FileDescriptor file(CreateScratchFile(dir, newFileMode, scratch));
    if (file.get() < 0) throw EFCreateError(path, errno);
    try {
        // A file that is replaced keeps its permissions, and its old content stays on the
        // disk until the new one is there.
        const bool replacesFile = exists && S_ISREG(existing.st_mode);
        if (replacesFile) ::fchmod(file.get(), existing.st_mode & 0777);
        CopyStreamInto(file, source, replacesFile);
        if (RenameInFolder(dir, scratch.c_str(), name.c_str(), replace) != 0) throw EFCreateError(path, errno);
    } catch (...) {
        ::unlinkat(dir, scratch.c_str(), 0);
        throw;
    }
}

// The longest file name most file systems take, in bytes.
constexpr size_t kMaxFileNameBytes = 255;
// An extension up to this long (its dot included) survives shortening.
constexpr size_t kMaxKeptExtensionBytes = 32;

// Where a name's short extension starts (its last dot, not a leading one); the name's
// length when it has none. The extension survives shortening.
size_t ExtensionStart(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot > kMaxKeptExtensionBytes) return name.size();
    return dot;
}

// The length of text that ends at a character boundary and is at most limit bytes long.
size_t CharacterCut(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text.size();
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // a continuation byte
    return cut;
}

// Control characters become '_': C0 and DEL as single bytes, C1 (U+0080 to U+009F) as the
// two bytes of its UTF-8 form.
void ReplaceControlCharacters(std::string& name) {
    size_t out = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) {
            name[out++] = '_';
        } else if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
            name[out++] = '_';
            ++i;
        } else {
            name[out++] = name[i];
        }
    }
    name.resize(out);
}

// "report.txt" and 2 give "report (2).txt"; a name without an extension ("README", or a
// leading dot only) gets the number at its end. The stem is shortened as needed for the
// whole to stay a valid name length.
std::string NumberedFileName(const std::string& name, int number) {
    const size_t dot = ExtensionStart(name);
    const std::string extension = name.substr(dot);
    std::string stem = name.substr(0, dot);
    const std::string suffix = " (" + std::to_string(number) + ")";
    stem.resize(CharacterCut(stem, kMaxFileNameBytes - suffix.size() - extension.size()));
    return stem + suffix + extension;
}

// A name no longer than kMaxFileNameBytes: a longer one loses the end of its stem, cut
// before a character rather than inside one (names are UTF-8), and keeps a short extension.
std::string FitFileNameLength(std::string name) {
    if (name.size() <= kMaxFileNameBytes) return name;
    const std::string extension = name.substr(ExtensionStart(name));
    name.resize(CharacterCut(name, kMaxFileNameBytes - extension.size()));
    return name + extension;
}

// Opens the private folder without following a link and checks that it belongs to us.
FileDescriptor OpenPrivateFolder(const std::string& folder) {
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    const bool ours = dir.get() >= 0 && ::fstat(dir.get(), &info) == 0 && S_ISDIR(info.st_mode) &&
                      info.st_uid == ::geteuid();
    if (!ours) {
        throw EOSError("The folder \"" + folder +
                       "\" for opened attachments is not a private folder of this user.");
    }
    // A folder of ours that others may read or enter becomes private again.
    if ((info.st_mode & 077) != 0 && ::fchmod(dir.get(), 0700) != 0) throw EOSError(errno);
    return dir;
}

std::string PrivateFolderPath() {
    // The system's temporary folder, trimmed and created with its parents when missing;
    // a failure to create it shows when the private folder is made below. Qt answers ""
    // when TMPDIR names a folder that does not exist yet.
    QString qtTemp = QDir::tempPath();
    if (qtTemp.isEmpty()) qtTemp = QDir::cleanPath(qEnvironmentVariable("TMPDIR"));
    std::string temp(mime::TrimmedView(FromQ(qtTemp)));
    if (temp.empty()) throw EOSError(ENOENT);
    if (temp.back() != '/') temp += '/';
    QDir().mkpath(QString::fromStdString(temp));
    return temp + "caseway-attachments-" + std::to_string(::geteuid());
}

// Creates the private folder when missing and opens it; folder receives its path.
FileDescriptor OpenAttachmentFolder(std::string& folder) {
    folder = PrivateFolderPath();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throw EOSError(errno);
    return OpenPrivateFolder(folder);
}

}  // namespace

EFCreateError::EFCreateError(const std::string& path, int errorCode)
    : std::runtime_error("Cannot create file \"" + ExpandedPath(path) + "\". " + SystemMessage(errorCode)) {}

EOSError::EOSError(int errorCode)
    : std::runtime_error(errorCode == 0 ? std::string("A call to an OS function failed")
                                        : "System Error.  Code: " + std::to_string(errorCode) + ".\n" +
                                              SystemMessage(errorCode)) {}

std::string PlainFileName(const std::string& caption) {
    const size_t lastDelimiter = caption.find_last_of("/\\");
    std::string name = lastDelimiter == std::string::npos ? caption : caption.substr(lastDelimiter + 1);
    std::erase(name, '\0');
    if (name == "." || name == "..") name.clear();
    ReplaceControlCharacters(name);
    return FitFileNameLength(std::move(name));
}

std::vector<std::string> FolderFileNames(const std::vector<std::string>& captions,
                                         const std::function<bool(const std::string&)>& taken) {
    std::vector<std::string> names;
    names.reserve(captions.size());
    std::unordered_set<std::string> given;
    for (const std::string& caption : captions) {
        names.push_back(PlainFileName(caption));
        if (!names.back().empty()) given.insert(names.back());
    }
    std::unordered_set<std::string> used;
    // The next number to try for each name, so that many items of one name cost no more
    // than one try each.
    std::unordered_map<std::string, int> nextNumber;
    for (std::string& name : names) {
        const std::string base = name.empty() ? std::string(kFallbackFileName) : name;
        std::string candidate = base;
        int& number = nextNumber.try_emplace(base, 2).first->second;
        while (used.contains(candidate) || (candidate != name && given.contains(candidate)) || (taken && taken(candidate)))
            candidate = NumberedFileName(base, number++);
        used.insert(candidate);
        name = std::move(candidate);
    }
    return names;
}

std::string AttachmentTempFolder() {
    std::string folder;
    OpenAttachmentFolder(folder);
    return folder + '/';
}

bool PathTaken(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void WriteStreamToFile(const std::string& path, mime::TStream& source, bool replace) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) throw EFCreateError(path, errno);
    if (name.empty() || name == "." || name == "..") throw EFCreateError(path, EISDIR);
    WriteInFolder(dir.get(), name, path, source, replace, 0666);
}

std::string WriteStreamToTempFile(const std::string& fileName, mime::TStream& source) {
    if (fileName.empty() || PlainFileName(fileName) != fileName) {
        throw std::invalid_argument("not a plain file name: " + fileName);
    }
    std::string folder;
    const FileDescriptor dir = OpenAttachmentFolder(folder);
    const std::string path = folder + '/' + fileName;
    WriteInFolder(dir.get(), fileName, path, source, true, 0600);
    return path;
}

}  // namespace viewer
