// The attachment store reader over arbitrary bytes: open the file, its usual streams,
// and read and seek each to the end.
//
// Only a file of several megabytes needs the extended allocation table (DIFAT). An
// input that begins with the byte 'P' stands for the rest of it padded with zeros to
// 8 MiB, so the fuzzer reaches that table (and sectors far into the file) with inputs
// of a few kilobytes; the padding is sparse. Any other input is the file as it is:
// padding costs a good deal per run, so only the inputs that ask for it pay.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "store/docfile.h"

namespace {

constexpr uint8_t kPadFlag = 'P';
constexpr off_t kPaddedSize = 8 << 20;

int MemoryFile() {
    static const int fd = memfd_create("fuzz_docfile", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool pad = size > 0 && data[0] == kPadFlag;
    if (pad) {
        ++data;
        --size;
    }
    const int fd = MemoryFile();
    if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
    for (size_t done = 0; done < size;) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return 0;
        done += static_cast<size_t>(n);
    }
    if (pad && static_cast<off_t>(size) < kPaddedSize && ftruncate(fd, kPaddedSize) != 0) return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    auto storage = docfile::OpenStorageFile(path, docfile::STGM_READWRITE | docfile::STGM_SHARE_EXCLUSIVE);
    if (!storage) return 0;
    for (const char* name : {"INDEX", "ATTACH0000", "ATTACH0001", "ATTACH0002", "small", "big"}) {
        auto stream = storage->OpenStream(name, docfile::STGM_READWRITE | docfile::STGM_SHARE_EXCLUSIVE);
        if (!stream) continue;
        const int64_t length = stream->Seek(0, mime::TSeekOrigin::soEnd);
        if (length < 0) __builtin_trap();
        stream->Seek(length / 2, mime::TSeekOrigin::soBeginning);
        char buf[4096];
        int64_t total = length / 2;
        for (int64_t n; (n = stream->Read(buf, sizeof buf)) > 0;) total += n;
        if (total > length) __builtin_trap();
    }
    return 0;
}
