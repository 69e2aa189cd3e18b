#pragma once
// Conversion of 8-bit text between the charsets of TMimeChar. Every
// conversion goes through an intermediate form of UTF-16 code units written
// high byte first (characters above U+FFFF as surrogate pairs), in two
// halves: source into that form, and that form into the target. Each half
// uses iconv when it is available, not disabled and accepts the charset;
// otherwise the coders of this unit do it. ISO-8859-1 (US-ASCII is read as
// it) into UTF-8 without replacements is always done by a coder of this
// unit: every byte is the character of its own number, which is byte for
// byte what iconv gives.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mime/charsets.h"
#include "mime/charsettables.h"

namespace mime {

// A list of 16-bit values read as (from, to) pairs; a list of at most one
// value replaces nothing.
using TReplacementTable = std::vector<std::uint16_t>;
extern const TReplacementTable EmptyReplacementTable;  // {0}

// While true, no conversion uses iconv. False at start.
extern std::atomic<bool> DisableIconv;

// The charsets the header encoder prefers, in enumeration order.
extern TMimeCharSet PreferredHeaderCharsets;

// Unit width and byte order of a charset for the coders of this unit. UTF-8
// is decoded into 4-byte units and UTF-7 into 2-byte units first; every
// charset not in these sets has 1-byte units.
inline constexpr TMimeCharSet FourByteCharsets{TMimeChar::UCS_4, TMimeChar::UTF_8, TMimeChar::UCS_4LE};
inline constexpr TMimeCharSet TwoByteCharsets{TMimeChar::UCS_2, TMimeChar::UTF_7, TMimeChar::UTF_7mod,
                                              TMimeChar::UCS_2LE};
inline constexpr TMimeCharSet LittleEndianCharsets{TMimeChar::UCS_2LE, TMimeChar::UCS_4LE};

// Converts text; a character the target cannot hold becomes "_".
std::string ConvertCharsetText(const std::string& text, TMimeChar source, TMimeChar target);
// The same on a text that is taken over: text in its own charset, and
// ISO-8859-1 text without a byte above 0x7F into UTF-8, is handed back
// without a copy.
std::string ConvertCharsetText(std::string&& text, TMimeChar source, TMimeChar target);
// The same, with replacements applied to the intermediate units.
std::string ConvertCharsetTextWithTable(const std::string& text, TMimeChar source, TMimeChar target,
                                        const TReplacementTable& replacements);
// Without a replacement list, text in its own charset comes back unchanged.
// A character the target cannot hold becomes "_" when transliterate is set
// (iconv may transliterate it instead) and is dropped otherwise. Invalid
// input costs only itself.
std::string ConvertCharsetTextEx(const std::string& text, TMimeChar source, TMimeChar target,
                                 const TReplacementTable& replacements, bool transliterate);

// The first candidate (in enumeration order) into which the first 1024 bytes
// of text convert and back without change; failing that, the one that keeps
// most of them; ISO_8859_1 when none keeps anything.
TMimeChar BestCharsetFor(const std::string& text, TMimeChar charset, const TMimeCharSet& candidates);

// The source half by the coders of this unit: text into the intermediate form.
// A unit FF FE switches the byte order of the units that follow and is
// dropped; a byte-order mark (U+FEFF) is dropped anywhere.
std::string TextToUcs2(const std::string& text, TMimeChar source);

// The four bytes of a code unit, b1 the least significant.
struct TCodeUnit {
  std::uint8_t b1 = 0, b2 = 0, b3 = 0, b4 = 0;
  bool operator==(const TCodeUnit&) const = default;
};
// Reads a unit of width bytes (widths outside 1-4 count as 1) at index
// (0-based) and advances index by the width; a unit cut off by the end of
// the text reads as 0.
TCodeUnit ReadCodeUnit(const std::string& text, std::size_t& index, int width, bool littleEndian);
// Writes width bytes of the unit (widths outside 1-4 count as 1).
std::string WriteCodeUnit(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4, int width,
                          bool littleEndian);

// UTF-8 into 4-byte big-endian units. Lenient: a lead byte is followed by
// every continuation byte there is; a stray continuation byte reads as 0.
std::string Utf8ToUcs4(const std::string& text);
// 4-byte big-endian units into UTF-8.
std::string Ucs4ToUtf8(const std::string& units);
// UTF-7 (modified: the IMAP form with "&" and ",") into 2-byte big-endian units.
std::string Utf7ToUcs2(const std::string& text, bool modified);
// 2-byte big-endian units into UTF-7; every base64 run ends with "-".
std::string Ucs2ToUtf7(const std::string& units, bool modified);

// The charset's single-byte table (the ISO_8859_1 table for charsets after CP852).
void SingleByteTableOf(TMimeChar charset, TCodeTable& table);
void CopyCodeTable(const TCodeTable& source, TCodeTable& target);
// The value paired with code in the list, or code itself.
std::uint16_t ReplaceCodeUnit(std::uint16_t code, const TReplacementTable& replacements);

}  // namespace mime
