// Header values from outside: Date field texts go through the date parser and
// its formatter must accept whatever the parser returns.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mime/maildates.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "Europe/Berlin", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const mime::TDateTime date = mime::ParseMailDate(text);
    if (!std::isfinite(date)) std::abort();
    (void)mime::FormatMailDate(date);
    (void)mime::ParseTimeText(text);
    return 0;
}
