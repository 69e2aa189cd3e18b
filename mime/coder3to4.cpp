/*
 * Decodes text written in groups of four characters into three bytes per group and appends them to
 * the target stream set by StartDecoding. Each character's value comes from FValueTable, indexed
 * by its code minus one. DecodeText checks for a target, lets DecodeGroups build the bytes in a
 * string, trims them to the limit and writes them once. Without a limit, a fill character ends the
 * data; with one, fill characters decode by their table values.
 */
#include "mime/coder3to4.h"

#include <algorithm>
#include <stdexcept>

namespace mime {

void TDecoder4to3::DecodeText(const std::string& text, size_t start, int64_t limit) {
    if (text.empty()) return;
    // Empty text returns before this check, so it never raises then.
    if (FTargetStream == nullptr) throw std::runtime_error("Decoder has no target stream");
    std::string output;
    DecodeGroups(text, start, output, limit);
    if (limit >= 0 && output.size() > static_cast<uint64_t>(limit)) output.resize(static_cast<size_t>(limit));
    if (!output.empty()) FTargetStream->WriteBuffer(output.data(), static_cast<int64_t>(output.size()));
}

void TDecoder4to3::DecodeGroups(const std::string& input, size_t start, std::string& output,
                                int64_t limit) const {
    output.clear();
    const size_t groupsSpace = input.size() / 4 * 3;
    if (limit < 0) {
        output.reserve(groupsSpace);
    } else {
        // Never more than the input can give, whatever the limit.
        const uint64_t rounded = (static_cast<uint64_t>(limit) + 2) / 3 * 3;
        // Example: limit 4 rounds to 6, and 8 input characters give a groupsSpace of 6, so 6 bytes
        // are reserved.
        output.reserve(static_cast<size_t>(std::min<uint64_t>(rounded, groupsSpace)));
    }

    auto value = [this](char c) -> uint32_t {
        const auto code = static_cast<unsigned char>(c);
        return (code >= 1 && code <= 127) ? FValueTable[code - 1] : 255u;
    };

    // Groups are counted from start in steps of four; one to three characters left after the last
    // whole group are ignored.
    for (size_t pos = start; pos < input.size() && input.size() - pos >= 4; pos += 4) {
        // Checked only before each group, so output can pass the limit by up to two bytes; the
        // resize at the end trims them.
        if (limit >= 0 && output.size() >= static_cast<uint64_t>(limit)) break;
        const char c1 = input[pos], c2 = input[pos + 1], c3 = input[pos + 2], c4 = input[pos + 3];
        // A fill character in first or second place leaves no whole byte
        // in its group and ends the data like one further on: reading on
        // would put every later byte out of step.
        if (limit < 0 && (c1 == FFillChar || c2 == FFillChar)) break;
        const uint32_t group =
            ((value(c1) << 18) | (value(c2) << 12) | (value(c3) << 6) | value(c4)) & 0xFFFFFFu;
        output.push_back(static_cast<char>((group >> 16) & 0xFF));
        output.push_back(static_cast<char>((group >> 8) & 0xFF));
        output.push_back(static_cast<char>(group & 0xFF));
        // Fill characters are looked at only when there is no limit.
        if (limit < 0) {
            // Example: "QQ==" pushes three bytes and keeps one, and "QUI=" keeps two.
            if (c3 == FFillChar) {
                output.resize(output.size() - 2);
                break;
            }
            if (c4 == FFillChar) {
                output.resize(output.size() - 1);
                break;
            }
        }
    }
    if (limit >= 0 && output.size() > static_cast<uint64_t>(limit)) output.resize(static_cast<size_t>(limit));
}

}  // namespace mime
