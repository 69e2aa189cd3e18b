#include "mime/coder.h"

#include <stdexcept>

namespace mime {

void TDecoder::StartDecoding(TStream& target) { FTargetStream = &target; }

void TDecoder::EndDecoding() {}

std::string TDecoder::DecodeToString(const std::string& text) {
    TMemoryStream memory;
    TStream* const previous = FTargetStream;
    // Runs on every way out, so the decoder never keeps a pointer to the local stream.
    struct Finish {
        TDecoder& decoder;
        TStream* previous;
        ~Finish() {
            decoder.EndDecoding();
            decoder.FTargetStream = previous;
        }
    } finish{*this, previous};

    StartDecoding(memory);
    DecodeText(text, 0, -1);
    memory.SetPosition(0);
    std::string result(static_cast<size_t>(memory.Size()), '\0');
    memory.ReadBuffer(result.data(), static_cast<int64_t>(result.size()));
    return result;
}

}  // namespace mime
