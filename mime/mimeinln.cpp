/*
 * Decodes encoded words in header values and writes header texts and addresses as Q-encoded words.
 * DecodeInlineWords finds each "=?", asks FindInlineWordEnd for its closing "?", and passes the
 * inside to DecodeWordInside, which undoes Base64 or quoted-printable and converts the bytes to
 * the target charset. For writing, EncodeHeaderText checks NeedsInlineEncoding, picks a charset
 * with BestCharsetFor and lets EncodeInlineWords split the escaped text into words;
 * EncodeHeaderAddress encodes only the display name.
 */
#include "mime/mimeinln.h"

#include "mime/charsetconv.h"
#include "mime/codecs.h"
#include "mime/headertext.h"

namespace mime {

namespace {

// HeaderSpecialChars and NonAsciiChars, less the underscore.
constexpr TByteSet kNeedsEncoding = TByteSet{'"', '(', ')', ',', '/', ':', ';', '<',
                                             '=', '>', '?', '@', '[', '\\', ']'}
                                        .IncludeRange(0, 31)
                                        .IncludeRange(127, 255);

// The decoded text of a well-formed word's inside ("charset?L?text"); false when
// the word is not well formed or its letter is neither B nor Q.
bool DecodeWordInside(std::string_view inside, TMimeChar target, std::string& decoded) {
    const size_t k = inside.find('?');
    // The charset ends at the first "?", and the letter must be the single character before the
    // next "?": "utf-8?Q?abc" gives letter Q and text "abc", while "utf-8?QQ?abc" fails.
    if (k == std::string_view::npos || inside.size() < k + 3 || inside[k + 2] != '?') return false;
    std::string_view name = inside.substr(0, k);
    if (const size_t star = name.find('*'); star != std::string_view::npos)
        name = name.substr(0, star);
    const char letter = inside[k + 1];
    const std::string_view encoded = inside.substr(k + 3);
    if (letter == 'B' || letter == 'b') {
        decoded = ConvertCharsetText(DecodeBase64(encoded), CharsetFromName(std::string(name)),
                                     target);
        return true;
    }
    if (letter == 'Q' || letter == 'q') {
        // Underscores become blanks before quoted-printable decoding, so an escaped "=5F" still
        // ends up as an underscore.
        std::string text(encoded);
        for (char& c : text)
            if (c == '_') c = ' ';
        decoded = ConvertCharsetText(DecodeQuotedPrintable(text),
                                     CharsetFromName(std::string(name)), target);
        return true;
    }
    return false;
}

}  // namespace

std::size_t FindInlineWordEnd(std::string_view text, std::size_t pos) {
    if (pos > text.size() || text.size() - pos < 4) return std::string_view::npos;
    int marks = 0;
    // Counting starts past the "=?", so its own "?" is not counted: for "=?a?Q?b?=" at 0 the loop
    // meets "?" at 3, 5 and 7, and returns 7 because "=" follows.
    for (size_t i = pos + 2; i + 1 < text.size(); ++i) {
        if (text[i] != '?') continue;
        if (++marks >= 3 && text[i + 1] == '=') return i;
    }
    return std::string_view::npos;
}

std::string DecodeInlineWords(std::string_view value, TMimeChar target) {
    std::string result;
    result.reserve(value.size());
    // The rest still to decode; moving the view keeps the work linear.
    std::string_view rest = value;
    for (;;) {
        const size_t start = rest.find("=?");
        if (start == std::string_view::npos) break;
        const size_t end = FindInlineWordEnd(rest, start);
        if (end == std::string_view::npos) break;
        const std::string_view before = rest.substr(0, start);
        if (!TrimmedView(before).empty()) result.append(before);  // blank text is dropped
        // end is the closing "?", so the word runs through the "=" after it; the inside handed on
        // drops "=?" and "?=".
        const std::string_view word = rest.substr(start, end + 2 - start);
        rest.remove_prefix(end + 2);
        std::string decoded;
        if (DecodeWordInside(word.substr(2, word.size() - 4), target, decoded))
            result += decoded;
        else
            result.append(word);
    }
    result.append(rest);
    return result;
}

bool NeedsInlineEncoding(std::string_view text) {
    for (char c : text)
        if (kNeedsEncoding.Contains(static_cast<unsigned char>(c))) return true;
    return false;
}

std::string EncodeInlineWords(std::string_view text, TMimeChar from, TMimeChar to) {
    const std::string escaped =
        EncodeQuotedPrintableHeader(ConvertCharsetText(std::string(text), from, to));
    const std::string name = CharsetName(to);
    std::string result;
    std::string chunk;
    // Wraps the collected chunk in the target charset's name and the Q marker, with one blank
    // before every word but the first.
    auto close = [&] {
        if (!result.empty()) result += ' ';
        result += "=?";
        result += name;
        result += "?Q?";
        result += chunk;
        result += "?=";
        chunk.clear();
    };
    for (char c : escaped) {
        if (c == ' ') {
            chunk += '_';
            if (chunk.size() > 32) close();
        } else {
            chunk += c;
        }
    }
    // The final chunk is closed only when it holds something, so an empty text yields an empty
    // result.
    if (!chunk.empty()) close();
    return result;
}

std::string EncodeHeaderText(std::string_view text, TMimeChar charset) {
    const std::string whole(text);
    if (!NeedsInlineEncoding(whole)) return whole;
    return EncodeInlineWords(whole, charset,
                             BestCharsetFor(whole, charset, PreferredHeaderCharsets));
}

std::string EncodeHeaderAddress(std::string_view address, TMimeChar charset) {
    const std::string name = AddressDisplayName(address);
    const std::string bare = AngleBracketText(address);
    if (name.empty()) return bare;
    return "\"" + EncodeHeaderText(name, charset) + "\" <" + bare + ">";
}

}  // namespace mime
