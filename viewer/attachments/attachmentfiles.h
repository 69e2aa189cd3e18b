// Writing attachments out: the private folder for opened copies, turning a caption
// into a file name, and copying an item's bytes into a file.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mime/stream.h"

namespace viewer {

// A file could not be created or replaced: Cannot create file "<expanded path>". <system message>
class EFCreateError : public std::runtime_error {
public:
    EFCreateError(const std::string& path, int errorCode);
};

// An operating-system failure: "System Error.  Code: <n>." and the system's message on
// the next line; code 0 gives "A call to an OS function failed".
class EOSError : public std::runtime_error {
public:
    explicit EOSError(int errorCode);
    explicit EOSError(const std::string& message) : std::runtime_error(message) {}
};

// Captions come from the message and the attachment store, so they are outside input.
// Keeps only the text after the last '/' or '\', drops NUL bytes, and gives "" for
// "." and "..": the result never names anything but a file directly inside a folder.
// Every other control character (C0, DEL and the C1 range written in UTF-8) becomes '_',
// so that no name written or asked about carries a line break or a terminal escape.
// A name longer than a file name may be (255 bytes) loses the end of its stem, at a
// character boundary, and keeps a short extension.
std::string PlainFileName(const std::string& caption);

// The name of an opened copy whose caption gives no plain file name.
inline constexpr char kFallbackFileName[] = "Attachment.txt";

// The names for writing several items into one folder, one per caption in order: each
// caption's plain name, "Attachment.txt" for a caption that gives none. A name that an
// earlier item takes, that another caption gives, or for which taken() is true (a file
// already in the folder that is to be kept) becomes the next free "report (2).txt",
// "report (3).txt" and so on, so that no two items write the same file.
std::vector<std::string> FolderFileNames(const std::vector<std::string>& captions,
                                         const std::function<bool(const std::string&)>& taken = {});

// The folder that opened attachments are copied to, with a trailing '/': a folder of
// this user with owner-only access inside the system's temporary folder, created on
// first use and kept between runs. Raises EOSError when it cannot be made or when a
// folder (or link) of that name exists that is not this user's private folder.
std::string AttachmentTempFolder();

// Whether anything (a file, a folder, a link, even a broken one) stands at path.
bool PathTaken(const std::string& path);

// Copies all bytes of source, from offset 0 to the stream's size, into a new file in the
// folder of path, and only once every byte is written renames it to path: with replace
// over whatever stands there (a file keeps its permissions; a symbolic link is itself
// replaced, never followed), without replace only where nothing stands, else creation
// fails and the file there is left alone. Until the rename nothing at path changes, and
// after a failure no partial file remains. A missing folder, a folder at path or a file
// that cannot be made fail with EFCreateError, a short stream with
// mime::EStreamError("Stream read error"), a failed write with EOSError.
void WriteStreamToFile(const std::string& path, mime::TStream& source, bool replace);

// The same into AttachmentTempFolder() under fileName, which must be a plain file name
// (see PlainFileName), replacing an earlier copy (or a link) of that name; the copy is
// readable by its owner only. Returns the full path of the copy.
std::string WriteStreamToTempFile(const std::string& fileName, mime::TStream& source);

}  // namespace viewer
