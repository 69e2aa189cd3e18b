// Every transfer decoder over arbitrary bytes, and encoder/decoder round trips.
#include "mime/codecs.h"

#include "fuzz/fuzz_support.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);

    Check(mime::DecodeQuotedPrintable(in).size() <= size);
    if (size > 0) Check(mime::DecodeEscapedText(in.substr(1), in[0]).size() < size);
    Check(mime::DecodeBase64(in).size() <= size / 4 * 3 + 2);
    // The standard table's block decoder gives what the group decoder gives
    // with a table that differs only in a byte both skip.
    static const mime::TValueTable kSameDigits = [] {
        mime::TValueTable t = mime::Base64ValueTable;
        t['=' - 33] = 65;
        return t;
    }();
    Check(mime::DecodeBase64(in) == mime::DecodeByValueTable(in, kSameDigits));
    Check(mime::DecodeModifiedBase64(in).size() <= size);
    Check(mime::DecodeByAlphabet(in, mime::XXAlphabet).size() <= size);
    Check(mime::DecodeUULine(in).size() <= 63);
    Check(mime::DecodeXXLine(in).size() <= 63);

    // Encoders: what they write decodes back to the input.
    Check(mime::DecodeBase64(mime::EncodeBase64(in)) == in);
    Check(mime::DecodeModifiedBase64(mime::EncodeModifiedBase64(in)) == in);
    Check(mime::DecodeByAlphabet(mime::EncodeByAlphabet(in, mime::UUAlphabet), mime::UUAlphabet) == in);
    Check(mime::DecodeByAlphabet(mime::EncodeByAlphabet(in, mime::XXAlphabet), mime::XXAlphabet) == in);
    Check(mime::DecodeQuotedPrintable(mime::EncodeQuotedPrintableText(in)) == in);
    Check(mime::DecodeQuotedPrintable(mime::EncodeQuotedPrintableHeader(in)) == in);
    return 0;
}
