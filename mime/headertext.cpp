/*
 * Text helpers for header parsing: ASCII case and trimming, cutting tokens at separators or
 * outside quotes, binary digit strings, stream reading, and the test whether a line ends a message
 * header. Most public functions run a string_view helper and copy its result into a std::string;
 * the std::string overloads of the cutting functions run the view overload and store the remainder
 * back.
 */
#include "mime/headertext.h"

#include <algorithm>

namespace mime {

namespace {

bool IsWhiteSpace(char c) { return IsWhiteSpaceByte(c); }

// Blanks are the space character only. An empty or all-space text gives an empty view, since
// substr(npos) would throw.
std::string_view ViewTrimBlanksLeft(std::string_view t) {
    const auto first = t.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view() : t.substr(first);
}

std::string_view ViewTrimBlanksRight(std::string_view t) {
    const auto last = t.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : t.substr(0, last + 1);
}

// White space is whatever IsWhiteSpaceByte accepts, whereas the blank helpers above trim the space
// character alone.
std::string_view ViewTrimWhiteLeft(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && IsWhiteSpace(t[i])) ++i;
    return t.substr(i);
}

std::string_view ViewTrimWhiteRight(std::string_view t) {
    std::size_t n = t.size();
    while (n > 0 && IsWhiteSpace(t[n - 1])) --n;
    return t.substr(0, n);
}

std::string_view ViewTrimWhite(std::string_view t) { return ViewTrimWhiteRight(ViewTrimWhiteLeft(t)); }

// An empty or absent separator gives the whole text, here and in ViewAfter. Only the first
// occurrence counts, so "a=b=c" with "=" gives "a" here and "b=c" there.
std::string_view ViewBefore(std::string_view text, std::string_view separator) {
    if (separator.empty()) return text;
    const auto pos = text.find(separator);
    return pos == std::string_view::npos ? text : text.substr(0, pos);
}

std::string_view ViewAfter(std::string_view text, std::string_view separator) {
    if (separator.empty()) return text;
    const auto pos = text.find(separator);
    return pos == std::string_view::npos ? text : text.substr(pos + separator.size());
}

}  // namespace

std::string TrimBlanksLeft(std::string_view text) { return std::string(ViewTrimBlanksLeft(text)); }
std::string TrimBlanksRight(std::string_view text) { return std::string(ViewTrimBlanksRight(text)); }
std::string TrimBlanks(std::string_view text) {
    return std::string(ViewTrimBlanksRight(ViewTrimBlanksLeft(text)));
}

// Equal length plus a prefix match ignoring ASCII case amounts to equality ignoring case.
bool SameTextAscii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithTextAscii(a, b);
}

bool StartsWithTextAscii(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (UpperAscii(text[i]) != UpperAscii(prefix[i])) return false;
    return true;
}

std::string_view RightTrimmedView(std::string_view text) { return ViewTrimWhiteRight(text); }
std::string_view TrimmedView(std::string_view text) { return ViewTrimWhite(text); }

std::string TrimWhiteSpaceLeft(std::string_view text) { return std::string(ViewTrimWhiteLeft(text)); }
std::string TrimWhiteSpaceRight(std::string_view text) { return std::string(ViewTrimWhiteRight(text)); }
std::string TrimWhiteSpace(std::string_view text) { return std::string(ViewTrimWhite(text)); }

std::string UpperCaseAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = UpperAscii(c);
    return out;
}

std::string LowerCaseAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

std::string TextBeforeSeparator(std::string_view text, std::string_view separator) {
    return std::string(ViewBefore(text, separator));
}

std::string TextAfterSeparator(std::string_view text, std::string_view separator) {
    return std::string(ViewAfter(text, separator));
}

// "Joe <a@b>" gives "a@b". Without "<", the whole text is kept up to any ">", so a bare address
// comes back trimmed.
std::string AngleBracketText(std::string_view text) {
    return std::string(ViewTrimWhite(ViewBefore(ViewAfter(text, "<"), ">")));
}

// A quoted name comes first, then the text before "<", then a comment in parentheses, so "a@b
// (Joe)" gives "Joe". An unclosed quote or parenthesis runs to the end.
std::string AddressDisplayName(std::string_view address) {
    const std::string_view a = ViewTrimWhite(address);
    std::string_view name;
    if (const auto q = a.find('"'); q != std::string_view::npos) {
        const std::string_view after = a.substr(q + 1);
        name = after.substr(0, after.find('"'));
    } else if (const auto lt = a.find('<'); lt != std::string_view::npos) {
        name = a.substr(0, lt);
    } else if (const auto lp = a.find('('); lp != std::string_view::npos) {
        const std::string_view after = a.substr(lp + 1);
        name = after.substr(0, after.find(')'));
    }
    return std::string(ViewTrimWhite(name));
}

// Digits are collected lowest first and then reversed, so zeros appended before the reversal end
// up in front: 5 with width 5 gives "00101". A small width never cuts digits, and 0 gives "0".
std::string IntToBinaryDigits(std::uint32_t value, std::size_t width) {
    std::string digits;
    do {
        digits.push_back(static_cast<char>('0' + (value & 1)));
        value >>= 1;
    } while (value != 0);
    if (digits.size() < width) digits.append(width - digits.size(), '0');
    std::reverse(digits.begin(), digits.end());
    return digits;
}

// Reading stops at the first character other than 0 or 1, so "101x1" gives 5, and an empty text
// gives 0.
std::uint32_t BinaryDigitsToInt(std::string_view text) {
    std::uint32_t value = 0;
    for (char c : text) {
        if (c != '0' && c != '1') break;
        value = value * 2u + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

// Matches are taken left to right without overlap, and searching resumes in the original text, so
// "aaa" with "aa" replaced by "b" gives "ba", and a replacement is never replaced again.
std::string ReplaceAllText(std::string_view text, std::string_view search, std::string_view replacement) {
    if (text.empty() || search.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (auto pos = text.find(search); pos != std::string_view::npos; pos = text.find(search, from)) {
        out.append(text, from, pos - from);
        out.append(replacement);
        from = pos + search.size();
    }
    out.append(text, from);
    return out;
}

// Finds the last occurrence lying wholly inside text[0, end), with end clamped to the text size:
// "ab" in "abab" with end 3 is found at 0. An empty search returns end unclamped.
std::size_t LastPosAtOrBefore(std::string_view search, std::string_view text, std::size_t end) {
    if (search.empty()) return end;
    end = std::min(end, text.size());
    if (search.size() > end) return std::string_view::npos;
    return text.substr(0, end).rfind(search);
}

std::size_t LastPosOf(std::string_view search, std::string_view text) {
    return LastPosAtOrBefore(search, text, text.size());
}

// Without the separator, or with an empty one, the whole text is the token and text becomes empty.
// Otherwise the separator is dropped and what follows it stays in text.
std::string CutToken(std::string_view& text, std::string_view separator) {
    const auto pos = separator.empty() ? std::string_view::npos : text.find(separator);
    if (pos == std::string_view::npos) {
        std::string token(text);
        text = {};
        return token;
    }
    std::string token(text.substr(0, pos));
    text.remove_prefix(pos + separator.size());
    return token;
}

// The remainder is copied into a temporary before the assignment, because rest points into text's
// own buffer.
std::string CutToken(std::string& text, std::string_view separator) {
    std::string_view rest = text;
    std::string token = CutToken(rest, separator);
    text = std::string(rest);
    return token;
}

// Both the token and the remainder lose their leading and trailing spaces, but not tabs.
std::string CutTrimmedToken(std::string_view& text, std::string_view separator) {
    const std::string token = CutToken(text, separator);
    text = ViewTrimBlanksRight(ViewTrimBlanksLeft(text));
    return TrimBlanks(token);
}

std::string CutTrimmedToken(std::string& text, std::string_view separator) {
    std::string_view rest = text;
    std::string token = CutTrimmedToken(rest, separator);
    text = std::string(rest);
    return token;
}

// Delimiter and quote are matched as strings at each position, with the delimiter tested first. A
// delimiter inside quotes is passed over, quotes stay in the token, and an unclosed quote makes
// the whole rest the token.
std::string FetchOutsideQuotes(std::string_view& text, std::string_view delimiter, std::string_view quote) {
    bool inQuotes = false;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const std::string_view here = text.substr(i);
        if (!inQuotes) {
            if (here.starts_with(delimiter)) {
                std::string token(text.substr(0, i));
                text.remove_prefix(i + delimiter.size());
                return token;
            }
            if (here.starts_with(quote)) inQuotes = true;
        } else if (here.starts_with(quote)) {
            inQuotes = false;
        }
    }
    std::string token(text);
    text = {};
    return token;
}

std::string FetchOutsideQuotes(std::string& text, std::string_view delimiter, std::string_view quote) {
    std::string_view rest = text;
    std::string token = FetchOutsideQuotes(rest, delimiter, quote);
    text = std::string(rest);
    return token;
}

// Quote characters are dropped. Inside quotes a doubled one stands for a single one, so 'it''s'
// gives it's; outside quotes a doubled one just opens and closes.
std::string UnquoteText(std::string_view text, char quote) {
    std::string out;
    out.reserve(text.size());
    bool inQuotes = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != quote) {
            out.push_back(c);
        } else if (!inQuotes) {
            inQuotes = true;
        } else if (i + 1 < text.size() && text[i + 1] == quote) {
            out.push_back(c);
            ++i;
        } else {
            inQuotes = false;
        }
    }
    return out;
}

// A short read ends the loop and the text is cut to what arrived, so the result can be shorter
// than count. A count of zero or below gives an empty text.
std::string ReadTextFromStream(TStream& stream, std::int64_t count) {
    std::string text;
    // Read in bounded chunks so that a count far beyond the stream's end does
    // not allocate it all up front.
    constexpr std::int64_t kChunk = std::int64_t{1} << 20;
    while (count > 0) {
        const std::int64_t want = std::min(count, kChunk);
        const std::size_t old = text.size();
        text.resize(old + static_cast<std::size_t>(want));
        const std::int64_t got = stream.Read(text.data() + old, want);
        if (got < 0) throw EStreamError("Stream read error");
        text.resize(old + static_cast<std::size_t>(std::min(got, want)));
        if (got < want) break;
        count -= want;
    }
    return text;
}

void WriteTextToStream(TStream& stream, std::string_view text) {
    if (text.empty()) return;
    stream.Write(text.data(), static_cast<std::int64_t>(text.size()));
}

namespace detail {

bool IsHeaderContinuation(std::string_view next) {
    if (next.empty()) return false;
    const char c = next.front();
    return c == ' ' || c == '\t' || c == '"' || c == ':' || c == '=';
}

// The continuation is trimmed and joined with one space, and only its own tabs become spaces:
// "Subject: a" and "\tb\tc" give "Subject: a b c".
void AppendHeaderContinuation(std::string& line, std::string_view next) {
    const std::string_view trimmed = ViewTrimWhite(next);
    line.push_back(' ');
    const std::size_t start = line.size();
    line.append(trimmed);
    std::replace(line.begin() + static_cast<std::ptrdiff_t>(start), line.end(), '\t', ' ');
}

}  // namespace detail

// A line stays in the header when it is white space only, a continuation, an mbox "From " line, a
// name followed by optional blanks and ":", or a parameter whose fold lost its blank. Only other
// lines give true.
bool CannotBeHeaderLine(std::string_view line) {
    // A line of white space only ends the header itself and is consumed.
    if (RightTrimmedView(line).empty() || detail::IsHeaderContinuation(line) || line.starts_with("From "))
        return false;
    // RFC 5322 names are printable ASCII; a stray 8-bit byte in one is
    // taken as a broken name rather than as the start of the body.
    const auto isNameByte = [](char c) { return static_cast<unsigned char>(c) > 32 && c != ':'; };
    // "Subject :x" has a seven-byte name; the blank is skipped and ":" follows, so it stays in the
    // header.
    std::size_t i = 0;
    while (i < line.size() && isNameByte(line[i])) ++i;
    std::size_t colon = i;
    while (colon < line.size() && (line[colon] == ' ' || line[colon] == '\t')) ++colon;
    if (i > 0 && colon < line.size() && line[colon] == ':') return false;
    // A parameter on a line of its own ("name=x.jpg", "filename*0=...") is a
    // fold that lost its leading blank: it belongs to the field above.
    // Delimiter lines begin with "--", never with a letter.
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto isAttributeByte = [&](char c) {
        return isLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '*';
    };
    std::size_t a = 0;
    // line is not empty here, because an empty line returned above. "filename*0=a" runs to "=" and
    // stays in the header, while "--boundary", "hello world" and "abc" give true.
    if (isLetter(line[0]))
        while (a < line.size() && isAttributeByte(line[a])) ++a;
    return a == 0 || a == line.size() || line[a] != '=';
}

}  // namespace mime
