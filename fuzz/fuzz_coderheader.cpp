// Stored attachment names are outside bytes: expand them and their JIS form.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mime/coderheader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string expanded = mime::ExpandEncodedWords(text);
    if (expanded.find('\0') != std::string::npos) __builtin_trap();
    (void)mime::Jis7ToShiftJis(text);
    return 0;
}
