#pragma once
// The upper halves of the single-byte charsets that the converter knows by
// itself. Bytes below 0x80 are ASCII in all of them and are not stored.

#include <array>
#include <cstdint>

namespace mime {

// Entry i holds the UCS-2 value of byte 0x80 + i; U+FFFD marks an unused byte.
using TCodeTable = std::array<std::uint16_t, 128>;

// One table per TMimeChar from ISO_8859_1 to CP852, in enumeration order.
inline constexpr int SingleByteTableCount = 25;
extern const std::array<TCodeTable, SingleByteTableCount> SingleByteCodeTables;

}  // namespace mime
