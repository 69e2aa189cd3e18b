// Header values from outside: Date field texts through the date parser (its
// formatter must accept whatever the parser returns) and encoded words through
// the decoder, into a single-byte and a multi-byte target.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mime/maildates.h"
#include "mime/mimeinln.h"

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
    (void)mime::DecodeInlineWords(text, mime::TMimeChar::UTF_8);
    (void)mime::DecodeInlineWords(text, mime::TMimeChar::ISO_8859_1);
    return 0;
}
