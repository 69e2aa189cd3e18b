// The base64 decoders built on TDecoder4to3, with their alphabet and value table.
#pragma once

#include <string>
#include <string_view>

#include "mime/coder3to4.h"

namespace mime {

// The base64 alphabet in value order, without the pad character.
inline constexpr std::string_view MimeAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// MimeAlphabet's value table; "=" and every other character outside it are 255.
extern const TDecoder4to3::TValueTable MimeValueTable;

// Base64 without skipping: line breaks and other foreign characters enter their group
// as 255, "=" ends the decoding, an incomplete last group is ignored.
class TDecoderMIME : public TDecoder4to3 {
public:
    TDecoderMIME();
};

// Keeps the one to three characters of an incomplete last group for the next DecodeText
// call, so a base64 text cut into lines anywhere decodes as one text line by line.
// EndDecoding does not decode what is still held.
class TDecoderMIMELineByLine : public TDecoderMIME {
public:
    void DecodeText(const std::string& text, size_t start = 0, int64_t limit = -1) override;
    void ClearPendingChars() { FPendingChars.clear(); }

private:
    std::string FPendingChars;
};

}  // namespace mime
