#include "viewer/attachments/attachmentfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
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

// Copies the stream from offset 0 into an open file and closes it.
void CopyStreamInto(FileDescriptor& file, mime::TStream& source) {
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
    if (file.Close() != 0) throw EOSError(errno);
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

constexpr int kCreateFlags = O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC;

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
    const int flags = replace ? kCreateFlags : (kCreateFlags & ~O_TRUNC) | O_EXCL;
    FileDescriptor file(::open(path.c_str(), flags, 0666));
    if (file.get() < 0) throw EFCreateError(path, errno);
    CopyStreamInto(file, source);
}

std::string WriteStreamToTempFile(const std::string& fileName, mime::TStream& source) {
    if (fileName.empty() || PlainFileName(fileName) != fileName) {
        throw std::invalid_argument("not a plain file name: " + fileName);
    }
    std::string folder;
    const FileDescriptor dir = OpenAttachmentFolder(folder);
    const std::string path = folder + '/' + fileName;
    FileDescriptor file(::openat(dir.get(), fileName.c_str(), kCreateFlags | O_NOFOLLOW, 0600));
    if (file.get() < 0) throw EFCreateError(path, errno);
    CopyStreamInto(file, source);
    return path;
}

}  // namespace viewer
