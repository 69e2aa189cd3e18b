// Stateless transfer codecs: quoted-printable (bodies and header words),
// base64 in the standard and the modified ("," for "/") alphabet, and single
// UU / XX lines. Every function takes bytes in a string, returns a new string,
// never fails and accepts any input.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace mime {

// A set of byte values.
class TByteSet {
public:
    constexpr TByteSet() = default;
    constexpr TByteSet(std::initializer_list<unsigned char> bytes) {
        for (unsigned char b : bytes) Include(b);
    }
    constexpr TByteSet& Include(unsigned char b) {
        words_[b >> 6] |= std::uint64_t{1} << (b & 63);
        return *this;
    }
    constexpr TByteSet& IncludeRange(unsigned char first, unsigned char last) {
        for (unsigned v = first; v <= last; ++v) Include(static_cast<unsigned char>(v));
        return *this;
    }
    constexpr bool Contains(unsigned char b) const { return (words_[b >> 6] >> (b & 63)) & 1; }
    constexpr std::size_t Count() const {
        std::size_t n = 0;
        for (unsigned v = 0; v < 256; ++v) n += Contains(static_cast<unsigned char>(v));
        return n;
    }
    friend constexpr TByteSet operator+(TByteSet a, const TByteSet& b) {
        for (std::size_t i = 0; i < 4; ++i) a.words_[i] |= b.words_[i];
        return a;
    }

private:
    std::array<std::uint64_t, 4> words_{};
};

// The 64 base64 digits in value order, then the pad "=" as a 65th character.
inline constexpr std::string_view Base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
// The same with "," for value 63 (the IMAP / UTF-7 variant).
inline constexpr std::string_view ModifiedBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,=";
// uuencode digits: value v is code v + 32, value 0 written as the grave accent.
inline constexpr std::string_view UUAlphabet =
    "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
// xxencode digits in value order (no pad character).
inline constexpr std::string_view XXAlphabet =
    "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Decoding values for the character codes 33..127 (index = code - 33); 64 marks
// a character that is no digit.
using TValueTable = std::array<std::uint8_t, 95>;
inline constexpr TValueTable Base64ValueTable = [] {
    TValueTable t{};
    for (auto& v : t) v = 64;
    for (std::size_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(Base64Alphabet[i]) - 33] = static_cast<std::uint8_t>(i);
    return t;
}();

// Bytes 0..31 and 127..255 (CR, LF, TAB and DEL included, the blank not).
inline constexpr TByteSet NonAsciiChars = TByteSet().IncludeRange(0, 31).IncludeRange(127, 255);
// Characters that must be escaped inside an encoded word of a header value.
inline constexpr TByteSet HeaderSpecialChars{'"', '(', ')', ',', '/', ':', ';', '<',
                                             '=', '>', '?', '@', '[', '\\', ']', '_'};

// Resolves `escape` + two hex digits into a byte and drops soft line breaks
// (escape + CR [LF], or escape + LF) and an escape that ends the text. Nothing
// else is lost (RFC 2045 6.7): an escape not followed by two hex digits stays
// as written ("ab=g" stays "ab=g", "abc=4" stays "abc=4"), and a CR after
// escape + LF is kept.
std::string DecodeEscapedText(std::string_view text, char escape);
// DecodeEscapedText(text, '=').
std::string DecodeQuotedPrintable(std::string_view text);

// Writes every byte of `escaped` as `escape` + two upper-case hex digits. No line
// wrapping, no special treatment of blanks at line ends.
std::string EncodeEscapedText(std::string_view text, char escape, const TByteSet& escaped);
// Escapes "=" and NonAsciiChars; callers pass one line at a time and wrap it.
std::string EncodeQuotedPrintableText(std::string_view text);
// Escapes HeaderSpecialChars and NonAsciiChars; blanks stay.
std::string EncodeQuotedPrintableHeader(std::string_view text);

// Lenient base64-style decoding: every character whose table value is above 63
// (line breaks, blanks, bytes >= 128, ...) is skipped wherever it stands, and a
// single leftover digit is dropped. A pad "=" (when the table gives it no digit
// value) after one to three digits of a group ends the data, as RFC 2045 6.8
// has it: "aGVsbG8=" CR LF "d29ybGQ=" gives "hello". A pad between whole
// groups is skipped.
std::string DecodeByValueTable(std::string_view text, const TValueTable& values);
// DecodeByValueTable(text, Base64ValueTable).
std::string DecodeBase64(std::string_view text);

// Encodes 3 bytes into 4 digits of `alphabet`. A missing byte of the last group
// is value 64, written as the alphabet's 65th character when it has one (the pad
// "=") and omitted otherwise. No line breaks are inserted.
std::string EncodeByAlphabet(std::string_view bytes, std::string_view alphabet);
std::string EncodeBase64(std::string_view bytes);
std::string EncodeModifiedBase64(std::string_view bytes);

// Strict group decoder: the text is read in groups of four; a character's value
// is its first position in `alphabet`, 0 when it does not occur, 64 past the end
// of the text. The first byte of a group is always produced. The pad (a 65th
// character of the alphabet) ends its group's output but not the decoding: the
// next group starts after the pads ("QQ==QUJD" and "QQ=QUJD" give "AABC").
std::string DecodeByAlphabet(std::string_view text, std::string_view alphabet);
// DecodeByAlphabet(text, ModifiedBase64Alphabet): "=" ends a group.
std::string DecodeModifiedBase64(std::string_view text);

// Data bytes of one uuencoded line (without its line break): the first character
// gives the byte count, missing characters count as value 0, extra ones are
// ignored. Empty for "begin"/"end"/"table" lines, blank lines and lines whose
// count character is no digit or stands for 0.
std::string DecodeUULine(std::string_view line);
// The same for xxencode; a "table" line is decoded as data.
std::string DecodeXXLine(std::string_view line);

}  // namespace mime
