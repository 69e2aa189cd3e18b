#include "mime/coderheader.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "mime/codermime.h"
#include "mime/headertext.h"

namespace mime {

namespace {

constexpr size_t kNone = std::string::npos;

bool IsWordSpace(char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char u = UpperAscii(c);
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Reads the two characters after "=" as a hexadecimal number, the way "$xy" converts
// after bytes of code 32 or below are trimmed off its end. -1 when it is no number.
int QEscapeValue(char c1, char c2) {
    const auto low = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    if (low(c2)) {
        if (low(c1)) return -1;  // nothing left after the "$"
        return HexDigit(c1);
    }
    const int hi = HexDigit(c1), lo = HexDigit(c2);
    if (hi < 0 || lo < 0) return -1;
    return hi * 16 + lo;
}

std::string DecodeQText(std::string_view x) {
    std::string out;
    out.reserve(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        const char c = x[i];
        if (c == '_') {
            out.push_back(' ');
        } else if (c == '=' && x.size() - i > 2) {
            const int v = QEscapeValue(x[i + 1], x[i + 2]);
            if (v >= 0) {
                out.push_back(static_cast<char>(v));
            } else {
                out.append(x.substr(i, 3));  // not a number: kept as it stands
            }
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string DecodeBase64Text(const std::string& x) {
    TDecoderMIMELineByLine decoder;
    decoder.ClearPendingChars();
    return decoder.DecodeToString(x);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) { return SameTextAscii(a, b); }

// For every position, the nearest position at or after it that satisfies pred (or kNone),
// so that each search in the expansion costs one lookup.
template <typename Pred>
std::vector<size_t> NextPositions(const std::string& s, Pred pred) {
    std::vector<size_t> next(s.size() + 1, kNone);
    for (size_t i = s.size(); i-- > 0;) next[i] = pred(i) ? i : next[i + 1];
    return next;
}

// The ascending positions of one word prefix, walked forward as the search moves on.
class PrefixOccurrences {
public:
    PrefixOccurrences(const std::string& upper, std::string_view prefix) {
        for (size_t p = upper.find(prefix); p != kNone; p = upper.find(prefix, p + 1)) positions_.push_back(p);
    }
    // The first occurrence at or after from; from never decreases between calls.
    size_t FindFrom(size_t from) {
        while (index_ < positions_.size() && positions_[index_] < from) ++index_;
        return index_ < positions_.size() ? positions_[index_] : kNone;
    }

private:
    std::vector<size_t> positions_;
    size_t index_ = 0;
};

}  // namespace

std::string ExpandEncodedWords(const std::string& text) {
    // The text is read once, left to right; decoded words go to out together with the
    // text between them. Searches never look into decoded bytes, only into the rest of
    // the original text, which keeps the work linear in the length of the text.
    const std::string& s = text;
    std::string upper(s.size(), '\0');
    std::transform(s.begin(), s.end(), upper.begin(), UpperAscii);

    PrefixOccurrences iso(upper, "=?ISO"), windows(upper, "=?WINDOWS"), koi8(upper, "=?KOI8");
    auto findWord = [&](size_t from) {
        size_t w = iso.FindFrom(from);
        if (w == kNone) w = windows.FindFrom(from);
        if (w == kNone) w = koi8.FindFrom(from);
        return w;
    };
    const auto nextQuestion = NextPositions(s, [&](size_t i) { return s[i] == '?'; });
    const auto nextEnd = NextPositions(s, [&](size_t i) { return s[i] == '?' && i + 1 < s.size() && s[i + 1] == '='; });
    const auto nextSpace = NextPositions(s, [&](size_t i) { return IsWordSpace(s[i]); });
    auto at = [](const std::vector<size_t>& next, size_t i) { return i < next.size() ? next[i] : kNone; };
    // True when s[from, to) holds no white space.
    auto clean = [&](size_t from, size_t to) { return at(nextSpace, from) >= to; };

    std::string out;
    out.reserve(s.size());
    size_t copied = 0;          // s[0, copied) has gone to out
    bool afterDecoded = false;  // the previous word was decoded and nothing has been kept since

    size_t w = findWord(0);
    while (w != kNone) {
        size_t q1 = at(nextQuestion, w + 5), q2 = kNone, e = kNone;
        bool valid = q1 != kNone && clean(w, q1);
        if (valid) {
            q2 = at(nextQuestion, q1 + 1);
            valid = q2 != kNone && clean(w, q2);
        }
        if (valid) {
            e = at(nextEnd, q2 + 1);
            valid = e != kNone && clean(w, e);
        }
        size_t searchFrom = w + 1;
        if (valid) {
            // Text between two decoded words goes when it is nothing but white space.
            bool dropGap = afterDecoded;
            for (size_t i = copied; dropGap && i < w; ++i) dropGap = IsWordSpace(s[i]);
            if (!dropGap) out.append(s, copied, w - copied);

            const std::string_view charset(s.data() + w + 2, q1 - w - 2);
            const char letter = s[q1 + 1];
            const std::string encoded = s.substr(q2 + 1, e - q2 - 1);
            std::string decoded = (letter == 'Q' || letter == 'q') ? DecodeQText(encoded) : DecodeBase64Text(encoded);
            if (EqualsIgnoringCase(charset, "ISO-2022-JP")) decoded = Jis7ToShiftJis(decoded);
            out += decoded;
            copied = e + 2;
            afterDecoded = true;
            // The next search starts one character after the word's start in the expanded
            // text; after an empty decoding that is one character into the rest.
            searchFrom = decoded.empty() ? copied + 1 : copied;
        } else {
            afterDecoded = false;
        }
        w = findWord(searchFrom);
    }
    out.append(s, copied, kNone);
    out.erase(std::remove(out.begin(), out.end(), '\0'), out.end());
    return out;
}

std::string Jis7ToShiftJis(const std::string& jis) {
    std::string out;
    out.reserve(jis.size());
    bool twoByte = false;
    size_t i = 0;
    while (i < jis.size()) {
        const auto a = static_cast<unsigned char>(jis[i]);
        if (a == 27) {
            if (jis.size() - i > 2) {
                if (jis[i + 1] == '$' && jis[i + 2] == 'B') twoByte = true;
                if (jis[i + 1] == '(' && jis[i + 2] == 'B') twoByte = false;
                i += 3;
            } else {
                ++i;  // a lone ESC at the end goes; what follows is read in the current mode
            }
            continue;
        }
        if (!twoByte) {
            out.push_back(static_cast<char>(a));
            ++i;
            continue;
        }
        if (jis.size() - i < 2) break;  // half a pair
        const auto b = static_cast<unsigned char>(jis[i + 1]);
        const unsigned first = ((a - 1u) >> 1) + (a < 0x5F ? 113u : 177u);
        unsigned second;
        if (a & 1u) {
            second = b + (b < 0x60 ? 31u : 32u);
        } else {
            second = b + 126u;
        }
        // Pairs outside JIS X 0208 wrap around modulo 256; valid pairs never reach that.
        out.push_back(static_cast<char>(first & 0xFF));
        out.push_back(static_cast<char>(second & 0xFF));
        i += 2;
    }
    return out;
}

}  // namespace mime
