// Small text and stream helpers shared by the header parsers, the codecs and
// the date parser: trimming, cutting at separators, quotes, binary digit
// strings, stream text and unfolding of header lines. Header parameters are
// read in headerparams.h.
//
// Texts are 8-bit strings handled byte by byte; comparisons are exact unless a
// function says otherwise, and case-insensitive ones fold only ASCII a-z.
// Two kinds of trimming exist: "blanks" removes only byte 32, "white space"
// removes every byte of value 32 or less.
// Positions are 0-based; std::string::npos means "not found".
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "mime/stream.h"

namespace mime {

// Blanks only (byte 32); TAB and other control bytes stay.
std::string TrimBlanksLeft(std::string_view text);
std::string TrimBlanksRight(std::string_view text);
std::string TrimBlanks(std::string_view text);

// White space: every byte of value 0..32.
std::string TrimWhiteSpaceLeft(std::string_view text);
std::string TrimWhiteSpaceRight(std::string_view text);
std::string TrimWhiteSpace(std::string_view text);

// ASCII-only case mapping (bytes outside a-z / A-Z are left alone).
constexpr char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string UpperCaseAscii(std::string_view text);
std::string LowerCaseAscii(std::string_view text);
// Comparisons that ignore the letter case of ASCII letters only.
bool SameTextAscii(std::string_view a, std::string_view b);
bool StartsWithTextAscii(std::string_view text, std::string_view prefix);

// A byte of value 0..32, the "white space" of the trimming functions.
constexpr bool IsWhiteSpaceByte(char c) { return static_cast<unsigned char>(c) <= 32; }
// Views of the text without its trailing / leading and trailing white space.
std::string_view RightTrimmedView(std::string_view text);
std::string_view TrimmedView(std::string_view text);

// The text before the first separator; the whole text when the separator is
// missing or empty.
std::string TextBeforeSeparator(std::string_view text, std::string_view separator);
// The text after the first separator; the whole text (not an empty one) when the
// separator is missing or empty.
std::string TextAfterSeparator(std::string_view text, std::string_view separator);

// The text between the first "<" and the next ">", trimmed of white space;
// without "<" the text before the first ">"; with neither the whole text trimmed.
std::string AngleBracketText(std::string_view text);

// Display name of an address: the first double-quoted text, else the text
// before "<", else the first parenthesised comment; empty when none.
std::string AddressDisplayName(std::string_view address);

// Binary digits of value, most significant first, at least one digit, padded
// on the left with "0" to `width` characters (never cut when longer).
std::string IntToBinaryDigits(std::uint32_t value, std::size_t width);
// Reads "0"/"1" digits from the left up to the first other byte; keeps the low
// 32 bits of longer digit strings; 0 for an empty text.
std::uint32_t BinaryDigitsToInt(std::string_view text);

// Replaces every occurrence of search, left to right, without overlap and
// without searching the replacements again. An empty search changes nothing.
std::string ReplaceAllText(std::string_view text, std::string_view search,
                           std::string_view replacement);

// Start of the last occurrence of search that lies wholly within text[0, end)
// (end is an exclusive end index, i.e. the last byte allowed is end - 1);
// npos when there is none. An empty search gives `end`.
std::size_t LastPosAtOrBefore(std::string_view search, std::string_view text, std::size_t end);
// Start of the last occurrence of search in text; npos when none.
std::size_t LastPosOf(std::string_view search, std::string_view text);

// Token cutters. The token goes to the result, the text after the first
// separator stays in `text` (empty when the separator does not occur; the token
// is then the whole text). The std::string_view forms only move the view, so a
// caller that cuts a long text into many tokens does linear work.
std::string CutToken(std::string& text, std::string_view separator);
std::string CutToken(std::string_view& text, std::string_view separator);
// CutToken, then blanks (byte 32 only) trimmed from the token and the rest.
std::string CutTrimmedToken(std::string& text, std::string_view separator);
std::string CutTrimmedToken(std::string_view& text, std::string_view separator);

// Takes the text up to the first `delimiter` that stands outside `quote`s off
// the front of `text`; the delimiter is dropped. Quote characters stay in the
// token, there is no escape, an unclosed quote takes the rest of the text, and
// nothing is trimmed.
std::string FetchOutsideQuotes(std::string& text, std::string_view delimiter, std::string_view quote);
std::string FetchOutsideQuotes(std::string_view& text, std::string_view delimiter,
                               std::string_view quote);

// Removes the quote characters of a text; inside quotes a doubled quote stands
// for one. Text outside quoted sections is kept; an unclosed section runs to
// the end.
std::string UnquoteText(std::string_view text, char quote);

// Reads up to count bytes from the stream's position; the text is as long as
// the number of bytes actually read (shorter at the end of the stream).
// A stream that reports a failed read raises EStreamError("Stream read error").
std::string ReadTextFromStream(TStream& stream, std::int64_t count);
// Writes the text at the stream's position; nothing for an empty text. The
// count the stream reports is not checked.
void WriteTextToStream(TStream& stream, std::string_view text);

namespace detail {
// A header line continues the one before when it begins with a blank, TAB,
// double quote, colon or equals sign.
bool IsHeaderContinuation(std::string_view next);
// Appends " " + next (TABs turned into blanks, trimmed of white space).
void AppendHeaderContinuation(std::string& line, std::string_view next);
}  // namespace detail

// True when a line that would start a logical header line cannot belong to a
// header: it is not made of white space only, does not continue a line
// (IsHeaderContinuation), does not begin with "From " (an envelope line), and
// holds no field name (bytes above 32 other than ":") followed by a colon,
// blanks or TABs allowed before the colon, nor a parameter whose fold lost its
// blank (a letter, more letters, digits or "-_.*", then "=": "name=x.jpg").
// A header block that no empty line ends stops before such a line, which
// starts the body (a delimiter line, say).
bool CannotBeHeaderLine(std::string_view line);

// The logical header line that starts at lines[index], with its continuation
// lines joined by one blank each; index is left at the line after the last one
// used and the result has its trailing white space removed. The first line keeps
// its leading bytes and TABs; an empty line never joins and ends the logical
// line, so callers take an empty result as the end of a header. With index at
// or past the end, the result is empty and index is left alone.
// `Lines` is any random-access list whose elements convert to std::string_view.
template <class Lines>
std::string UnfoldHeaderLine(const Lines& lines, std::size_t& index) {
    const std::size_t count = std::size(lines);
    if (index >= count) return {};
    std::string line{std::string_view(lines[index])};
    ++index;
    if (!line.empty()) {
        while (index < count) {
            const std::string_view next{lines[index]};
            if (!detail::IsHeaderContinuation(next)) break;
            detail::AppendHeaderContinuation(line, next);
            ++index;
        }
    }
    return TrimWhiteSpaceRight(line);
}

}  // namespace mime
