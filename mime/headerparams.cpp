#include "mime/headerparams.h"

#include <optional>
#include <vector>

#include "mime/charsetconv.h"
#include "mime/headertext.h"

namespace mime {

namespace {

// One "name*..." item of a header value.
struct TSection {
    std::optional<std::size_t> number;  // none for the "name*=" form
    bool encoded = false;               // percent escapes (and, first, a charset)
    std::string value;                  // trimmed, still quoted as written
};

// Section numbers above this are never reached (a value has fewer items), so
// longer digit strings need not be read.
constexpr std::size_t kMaxSectionDigits = 9;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void AppendPercentDecoded(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = HexValue(text[i + 1]);
            const int lo = HexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>((hi << 4) | lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
}

// Cuts the next item off the front of a ";"-separated header value. The ";"
// is dropped; quotes and backslashes stay in the item.
std::string_view NextItem(std::string_view& rest) {
    bool inQuotes = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (!inQuotes) {
            if (c == ';') {
                const std::string_view item = rest.substr(0, i);
                rest.remove_prefix(i + 1);
                return item;
            }
            inQuotes = c == '"';
        } else if (c == '\\') {
            ++i;  // a quoted pair: the next byte neither closes nor ends anything
        } else if (c == '"') {
            inQuotes = false;
        }
    }
    const std::string_view item = rest;
    rest = {};
    return item;
}

// A parameter value without its quotes, with the quoted pairs of quotes and
// backslashes and the doubled quotes inside them resolved. An unclosed quote
// runs to the end.
std::string UnquoteParamValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inQuotes = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (!inQuotes) {
            if (c == '"') inQuotes = true;
            else out.push_back(c);
        } else if ((c == '\\' && (next == '"' || next == '\\')) || (c == '"' && next == '"')) {
            out.push_back(next);
            ++i;
        } else if (c == '"') {
            inQuotes = false;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The section an item is, when it is one of the parameter's RFC 2231 items.
std::optional<TSection> ReadSection(std::string_view item, std::string_view name) {
    if (!StartsWithTextAscii(item, name)) return std::nullopt;
    std::string_view rest = item.substr(name.size());
    if (rest.empty() || rest.front() != '*') return std::nullopt;
    rest.remove_prefix(1);

    TSection section;
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0) {
        section.encoded = true;  // "name*="
    } else {
        if (digits > kMaxSectionDigits || (rest.front() == '0' && digits > 1)) return std::nullopt;
        std::size_t number = 0;
        for (std::size_t i = 0; i < digits; ++i) number = number * 10 + static_cast<std::size_t>(rest[i] - '0');
        section.number = number;
        rest.remove_prefix(digits);
        if (!rest.empty() && rest.front() == '*') {
            section.encoded = true;
            rest.remove_prefix(1);
        }
    }
    rest = TrimmedView(rest);
    if (rest.empty() || rest.front() != '=') return std::nullopt;
    section.value = std::string(TrimmedView(rest.substr(1)));
    return section;
}

// Resolves an encoded first section "charset'language'text" into the result.
void ReadFirstEncodedSection(TExtendedParam& result, std::string_view value) {
    const std::size_t q1 = value.find('\'');
    const std::size_t q2 = q1 == std::string_view::npos ? q1 : value.find('\'', q1 + 1);
    if (q2 != std::string_view::npos) {
        result.Charset = std::string(TrimmedView(value.substr(0, q1)));
        value.remove_prefix(q2 + 1);
    }
    AppendPercentDecoded(result.Bytes, value);
}

}  // namespace

TExtendedParam ExtendedParamValue(std::string_view value, std::string_view name) {
    TExtendedParam result;
    std::vector<TSection> numbered;
    std::string_view rest = value;
    while (!rest.empty()) {
        std::optional<TSection> section = ReadSection(TrimmedView(NextItem(rest)), name);
        if (!section) continue;
        if (!section->number) {
            // The single encoded form is complete in itself.
            result.Found = true;
            ReadFirstEncodedSection(result, UnquoteParamValue(section->value));
            return result;
        }
        numbered.push_back(std::move(*section));
    }

    // A chain from 0 without gaps can reach no number at or above the count
    // of sections, so slots for those are enough.
    std::vector<const TSection*> slots(numbered.size(), nullptr);
    for (const TSection& section : numbered)
        if (*section.number < slots.size() && !slots[*section.number]) slots[*section.number] = &section;

    for (std::size_t n = 0; n < slots.size() && slots[n]; ++n) {
        result.Found = true;
        const TSection& section = *slots[n];
        const std::string text = UnquoteParamValue(section.value);
        if (!section.encoded)
            result.Bytes += text;
        else if (n == 0)
            ReadFirstEncodedSection(result, text);
        else
            AppendPercentDecoded(result.Bytes, text);
    }
    return result;
}

std::string HeaderParamValue(std::string_view value, std::string_view name) {
    std::string_view rest = value;
    while (!rest.empty()) {
        const std::string_view item = TrimmedView(NextItem(rest));
        if (!StartsWithTextAscii(item, name)) continue;
        const std::string_view tail = TrimmedView(item.substr(name.size()));
        if (tail.empty()) return {};
        if (tail.front() == '=') return UnquoteParamValue(TrimmedView(tail.substr(1)));
    }
    return {};
}

std::string HeaderParamBytes(std::string_view value, std::string_view name) {
    std::string plain = HeaderParamValue(value, name);
    if (!plain.empty()) return plain;
    return ExtendedParamValue(value, name).Bytes;
}

TParamText HeaderParamText(std::string_view value, std::string_view name, TMimeChar target) {
    std::string plain = HeaderParamValue(value, name);
    if (!plain.empty()) return {std::move(plain), false};
    TExtendedParam extended = ExtendedParamValue(value, name);
    if (extended.Charset.empty()) return {std::move(extended.Bytes), false};
    return {ConvertCharsetText(extended.Bytes, CharsetFromName(extended.Charset), target), true};
}

}  // namespace mime
