// Table-driven decoder of groups of four characters into three bytes (the base64 shape).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "mime/coder.h"

namespace mime {

class TDecoder4to3 : public TDecoder {
public:
    // Entry code-1 holds the value of the character of that code (codes 1 to 127);
    // 255 marks a character outside the alphabet.
    using TValueTable = std::array<uint8_t, 127>;

    // Writes the decoded bytes of text (nothing for an empty text) to the target stream.
    void DecodeText(const std::string& text, size_t start = 0, int64_t limit = -1) override;

    // Every entry becomes 255, then each alphabet character gets its 0-based position;
    // a later occurrence wins. Characters of code 0 or above 127 have no entry.
    static constexpr void BuildValueTable(std::string_view alphabet, TValueTable& table) {
        for (auto& entry : table) entry = 255;
        for (size_t i = 0; i < alphabet.size(); ++i) {
            const auto code = static_cast<unsigned char>(alphabet[i]);
            if (code >= 1 && code <= 127) table[code - 1] = static_cast<uint8_t>(i);
        }
    }

    // The decoding loop. Characters outside the alphabet count as 255 and are OR-ed into
    // their group unchanged; an incomplete last group is ignored. Without a limit, a fill
    // character ends decoding: in third or fourth place it voids the rest of its group,
    // in first or second place the whole group;
    // with a limit (>= 0) decoding stops once that many bytes exist and the fill character
    // is an ordinary (invalid) character.
    void DecodeGroups(const std::string& input, size_t start, std::string& output, int64_t limit) const;

    char FillChar() const { return FFillChar; }
    void SetFillChar(char fill) { FFillChar = fill; }

protected:
    std::string FAlphabet;
    TValueTable FValueTable{};
    char FFillChar = '\0';
};

}  // namespace mime
