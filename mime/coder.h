// The abstract text decoder: turns encoded text into bytes appended to a target stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mime/stream.h"

namespace mime {

class TDecoder {
public:
    virtual ~TDecoder() = default;

    // Decodes text from the 0-based position start and appends the bytes to the target
    // stream; limit -1 means no limit, otherwise at most limit bytes are written.
    // Needs a target stream from StartDecoding (raises std::runtime_error without one).
    virtual void DecodeText(const std::string& text, size_t start = 0, int64_t limit = -1) = 0;
    // Makes target the stream that DecodeText appends to; the decoder does not own it.
    virtual void StartDecoding(TStream& target);
    // Ends a decoding; does nothing here, and leaves any held-over characters undecoded.
    virtual void EndDecoding();

    // Decodes a whole text into a string of bytes through a private memory stream.
    // The target stream given by an earlier StartDecoding is in place again afterwards.
    std::string DecodeToString(const std::string& text);

protected:
    TStream* FTargetStream = nullptr;
};

}  // namespace mime
