#include "mime/codecs.h"

#include "mime/headertext.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CWM_BASE64_AVX2 1
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mime {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Value of a hexadecimal digit, or -1.
constexpr std::array<std::int8_t, 256> kHexValue = [] {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<std::int8_t>(i);
    for (int i = 0; i < 6; ++i) {
        t['A' + i] = static_cast<std::int8_t>(10 + i);
        t['a' + i] = static_cast<std::int8_t>(10 + i);
    }
    return t;
}();

// Byte -> digit value for the lenient decoder; anything above 63 is skipped,
// except the pad "=" (kPadValue) where it ends the data.
// Besides the plain values, four pre-shifted copies let a group of four digits
// be combined with three ORs; kBad marks a non-digit in every copy.
constexpr std::uint32_t kBad = 0x01000000;
constexpr std::uint8_t kPadValue = 65;

struct TDecodeTables {
    std::array<std::uint8_t, 256> value;
    std::array<std::uint32_t, 256> shifted[4];
};

TDecodeTables MakeDecodeTables(const TValueTable& values) {
    TDecodeTables t;
    t.value.fill(64);
    for (std::size_t c = 33; c <= 127; ++c) t.value[c] = values[c - 33];
    if (t.value['='] > 63) t.value['='] = kPadValue;
    for (std::size_t c = 0; c < 256; ++c) {
        const std::uint32_t v = t.value[c];
        for (int k = 0; k < 4; ++k) t.shifted[k][c] = v > 63 ? kBad : v << (18 - 6 * k);
    }
    return t;
}

const TDecodeTables& StandardBase64Tables() {
    static const TDecodeTables tables = MakeDecodeTables(Base64ValueTable);
    return tables;
}

inline void StoreGroup(unsigned char* o, std::uint32_t v) {
    o[0] = static_cast<unsigned char>(v >> 16);
    o[1] = static_cast<unsigned char>(v >> 8);
    o[2] = static_cast<unsigned char>(v);
}

// How far ahead of the byte being decoded the input is fetched into the
// cache: the processor's own prefetching falls far behind on a large body.
constexpr std::size_t kPrefetchDistance = 2048;

// The decoders write into a small stack buffer and append it to a result
// reserved once to the input's length: this spares a zero fill of the whole
// result, which costs as much as the decoding itself on large bodies.
constexpr std::size_t kBlock = 16384;

#if defined(CWM_BASE64_AVX2)
// Decodes the text from in 32 characters at a time while at least 32 are left
// before end and the next block starts before stop; 32 bytes are written at
// o for every block, of which the bytes of its whole groups of four digits
// before the first non-digit are kept (o is advanced past them). A run of
// non-digits after whole groups is skipped, as the byte-by-byte rule skips
// it: so line ends between lines whose length is a multiple of four are
// passed over here. Any other non-digit (a pad, or one inside a group) ends
// the run; the byte-by-byte way takes over at the returned position.
//
// Each character is classed by its two nibbles: lowNibbleClasses[low] &
// highNibbleClasses[high] is non-zero exactly for the bytes outside the
// alphabet (all bytes >= 0x80 among them), and valueOffsets[high] (row 1 for
// "/") turns a digit into its value.
__attribute__((target("avx2"))) const unsigned char* DecodeDigitRuns(const unsigned char* in,
                                                                      const unsigned char* stop,
                                                                      const unsigned char* end, unsigned char*& o) {
    const __m256i lowNibbleClasses =
        _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A,
                         0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highNibbleClasses =
        _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
                         0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i valueOffsets = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                                  0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i slash = _mm256_set1_epi8(0x2F);  // also masks the nibbles: byte shuffles ignore bit 5
    const __m256i groupOrder = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                                2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i laneOrder = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    while (in < stop && end - in >= 32) {
        if (static_cast<std::size_t>(end - in) > kPrefetchDistance) __builtin_prefetch(in + kPrefetchDistance);
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(c, 4), slash);
        const __m256i low = _mm256_and_si256(c, slash);
        const __m256i bad =
            _mm256_and_si256(_mm256_shuffle_epi8(lowNibbleClasses, low), _mm256_shuffle_epi8(highNibbleClasses, high));
        const auto digits =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bad, _mm256_setzero_si256())));
        const unsigned whole = digits == 0xFFFFFFFFu ? 32 : static_cast<unsigned>(__builtin_ctz(~digits));
        if (whole % 4 != 0) return in;
        if (whole > 0) {
            const __m256i offsets =
                _mm256_shuffle_epi8(valueOffsets, _mm256_add_epi8(_mm256_cmpeq_epi8(c, slash), high));
            const __m256i values = _mm256_add_epi8(c, offsets);
            // Pairs of 6-bit values into 12 bits, pairs of those into 24, then
            // the three bytes of every group in order and the groups side by side.
            const __m256i twelve = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
            const __m256i groups = _mm256_madd_epi16(twelve, _mm256_set1_epi32(0x00011000));
            const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(groups, groupOrder), laneOrder);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), packed);
            o += whole / 4 * 3;
        }
        // Past the non-digits that follow, up to the next digit or the block's end.
        const std::uint32_t digitsAfter = whole == 32 ? 0 : digits & (0xFFFFFFFFu << whole);
        in += digitsAfter == 0 ? 32 : static_cast<unsigned>(__builtin_ctz(digitsAfter));
    }
    return in;
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// kStandard: the tables are those of Base64ValueTable, so runs of 32 digits
// may be decoded by DecodeDigitRuns, with the same result.
//
// A pad after one to three digits of a group ends the data (RFC 2045 6.8):
// what follows it would be read out of step with the groups it was written
// in (two padded texts one after the other give the first one, as Python's
// email package reads them). A pad between whole groups is skipped like any
// other non-digit, so the fast paths, which stop only at group boundaries,
// never meet a pad that matters.
template <bool kStandard>
std::string DecodeWithTables(std::string_view text, const TDecodeTables& tab) {
    const std::size_t n = text.size();
    std::string out;
    out.reserve(n);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    unsigned char buf[kBlock + 32];
    const auto& t0 = tab.shifted[0];
    const auto& t1 = tab.shifted[1];
    const auto& t2 = tab.shifted[2];
    const auto& t3 = tab.shifted[3];
    std::size_t i = 0;
    std::uint32_t acc = 0;
    unsigned pending = 0;
    bool padded = false;
#if defined(CWM_BASE64_AVX2)
    const bool avx2 = kStandard && HasAvx2();
#endif
    while (i < n && !padded) {
        // Every step below starts before blockEnd, writes at most 32 bytes
        // and keeps at most 3 for every 4 it reads, so the buffer cannot
        // overflow.
        const std::size_t blockEnd = std::min(n, i + kBlock);
        unsigned char* o = buf;
        while (i < blockEnd) {
            if (pending == 0) {
                // Whole groups of four digits, the common case inside a line.
#if defined(CWM_BASE64_AVX2)
                if constexpr (kStandard) {
                    if (avx2) i = static_cast<std::size_t>(DecodeDigitRuns(in + i, in + blockEnd, in + n, o) - in);
                }
#endif
                while (i + 8 <= n && i < blockEnd) {
                    if (n - i > kPrefetchDistance) __builtin_prefetch(in + i + kPrefetchDistance);
                    const std::uint32_t a = t0[in[i]] | t1[in[i + 1]] | t2[in[i + 2]] | t3[in[i + 3]];
                    const std::uint32_t b = t0[in[i + 4]] | t1[in[i + 5]] | t2[in[i + 6]] | t3[in[i + 7]];
                    if ((a | b) & kBad) break;
                    StoreGroup(o, a);
                    StoreGroup(o + 3, b);
                    o += 6;
                    i += 8;
                }
                while (i + 4 <= n && i < blockEnd) {
                    const std::uint32_t a = t0[in[i]] | t1[in[i + 1]] | t2[in[i + 2]] | t3[in[i + 3]];
                    if (a & kBad) break;
                    StoreGroup(o, a);
                    o += 3;
                    i += 4;
                }
                if (i >= blockEnd) break;
            }
            const std::uint32_t v = tab.value[in[i++]];
            if (v > 63) {
                if (v == kPadValue && pending > 0) {
                    padded = true;
                    break;
                }
                continue;
            }
            acc = (acc << 6) | v;
            if (++pending == 4) {
                StoreGroup(o, acc);
                o += 3;
                acc = 0;
                pending = 0;
            }
        }
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(o - buf));
    }
    if (pending == 3) {
        acc >>= 2;
        out.push_back(static_cast<char>(acc >> 8));
        out.push_back(static_cast<char>(acc));
    } else if (pending == 2) {
        acc >>= 4;
        out.push_back(static_cast<char>(acc));
    }
    return out;
}

// Byte -> first position in the alphabet, 0 when it does not occur.
using TAlphabetValues = std::array<std::size_t, 256>;

TAlphabetValues AlphabetValues(std::string_view alphabet) {
    TAlphabetValues t;
    t.fill(0);
    std::array<bool, 256> seen{};
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        const auto c = static_cast<unsigned char>(alphabet[i]);
        if (!seen[c]) {
            seen[c] = true;
            t[c] = i;
        }
    }
    return t;
}

// First position of c in the alphabet, or npos.
std::size_t AlphabetPos(std::string_view alphabet, char c) { return alphabet.find(c); }

std::string DecodeCountedLine(std::string_view line, std::string_view alphabet, bool tableIsKeyword) {
    // Keyword test on the line trimmed of white space, ignoring ASCII case.
    const std::string_view word = TrimmedView(line);
    if (word.empty() || StartsWithTextAscii(word, "BEGIN") || StartsWithTextAscii(word, "END")) return {};
    if (tableIsKeyword && StartsWithTextAscii(word, "TABLE")) return {};

    // The count comes from the untrimmed line's first character.
    const std::size_t n = AlphabetPos(alphabet, line.front());
    if (n == std::string_view::npos) return {};
    const std::size_t c = (n / 3) * 4 + (n % 3 == 1 ? 2 : n % 3 == 2 ? 3 : 0);
    std::string data(line.substr(1, c));
    if (data.empty()) return {};
    data.resize(c, ' ');  // a short line reads as if it ended in blanks (value 0)
    return DecodeByAlphabet(data, alphabet);
}

// Copies the bytes from p up to the first `byte` before stop (or up to stop)
// to o and advances both past them. Text between escapes is short (an
// accent every few words), so it is searched here rather than by a call.
inline void CopyUntil(const char*& p, const char* stop, char byte, char*& o) {
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(byte);
    while (stop - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), chunk);  // o has room: it lags p
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)));
        if (hits != 0) {
            const auto before = static_cast<unsigned>(__builtin_ctz(hits));
            p += before;
            o += before;
            return;
        }
        p += 16;
        o += 16;
    }
#endif
    const void* hit = std::memchr(p, byte, static_cast<std::size_t>(stop - p));
    const char* const e = hit ? static_cast<const char*>(hit) : stop;
    std::memcpy(o, p, static_cast<std::size_t>(e - p));
    o += e - p;
    p = e;
}

}  // namespace

std::string DecodeEscapedText(std::string_view text, char escape) {
    std::string out;
    out.reserve(text.size());
    char buf[kBlock + 16];
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        // Each step starts before blockEnd and writes no more than it reads.
        const char* const blockEnd = p + std::min<std::size_t>(kBlock, static_cast<std::size_t>(end - p));
        char* o = buf;
        bool stop = false;
        while (p < blockEnd) {
            CopyUntil(p, blockEnd, escape, o);
            if (p == blockEnd) break;
            if (end - p < 2) {  // an escape as the last byte: a soft break at the end
                stop = true;
                break;
            }
            const char c1 = p[1];
            if (c1 == '\r') {
                p += 2;
                if (p < end && *p == '\n') ++p;
                continue;
            }
            if (c1 == '\n') {  // a CR after the LF is text of the next line
                p += 2;
                continue;
            }
            const int hi = kHexValue[static_cast<unsigned char>(c1)];
            const int lo = end - p < 3 ? -1 : kHexValue[static_cast<unsigned char>(p[2])];
            if (hi >= 0 && lo >= 0) {
                *o++ = static_cast<char>((hi << 4) | lo);
                p += 3;
            } else {
                *o++ = escape;  // kept; the two characters after it are read again
                ++p;
            }
        }
        out.append(buf, static_cast<std::size_t>(o - buf));
        if (stop) break;
    }
    return out;
}

std::string DecodeQuotedPrintable(std::string_view text) { return DecodeEscapedText(text, '='); }

std::string EncodeEscapedText(std::string_view text, char escape, const TByteSet& escaped) {
    std::string out(text.size() * 3, '\0');
    char* o = out.data();
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (escaped.Contains(b)) {
            o[0] = escape;
            o[1] = kHexDigits[b >> 4];
            o[2] = kHexDigits[b & 15];
            o += 3;
        } else {
            *o++ = ch;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string EncodeQuotedPrintableText(std::string_view text) {
    static constexpr TByteSet kEscaped = TByteSet{'='} + NonAsciiChars;
    return EncodeEscapedText(text, '=', kEscaped);
}

std::string EncodeQuotedPrintableHeader(std::string_view text) {
    static constexpr TByteSet kEscaped = HeaderSpecialChars + NonAsciiChars;
    return EncodeEscapedText(text, '=', kEscaped);
}

std::string DecodeByValueTable(std::string_view text, const TValueTable& values) {
    if (values == Base64ValueTable) return DecodeBase64(text);
    return DecodeWithTables<false>(text, MakeDecodeTables(values));
}

std::string DecodeBase64(std::string_view text) { return DecodeWithTables<true>(text, StandardBase64Tables()); }

std::string EncodeByAlphabet(std::string_view bytes, std::string_view alphabet) {
    const std::size_t n = bytes.size();
    std::string out((n + 2) / 3 * 4, '\0');
    char* o = out.data();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto put = [&](unsigned v) {
        if (v < alphabet.size()) *o++ = alphabet[v];
    };
    std::size_t i = 0;
    if (alphabet.size() >= 64) {
        for (; i + 3 <= n; i += 3) {
            const unsigned b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
            o[0] = alphabet[b0 >> 2];
            o[1] = alphabet[((b0 & 3) << 4) | (b1 >> 4)];
            o[2] = alphabet[((b1 & 15) << 2) | (b2 >> 6)];
            o[3] = alphabet[b2 & 63];
            o += 4;
        }
    }
    for (; i < n; i += 3) {
        const unsigned b0 = in[i];
        const unsigned b1 = i + 1 < n ? in[i + 1] : 0;
        const unsigned b2 = i + 2 < n ? in[i + 2] : 0;
        put(b0 >> 2);
        put(((b0 & 3) << 4) | (b1 >> 4));
        put(i + 1 < n ? ((b1 & 15) << 2) | (b2 >> 6) : 64);
        put(i + 2 < n ? (b2 & 63) : 64);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string EncodeBase64(std::string_view bytes) { return EncodeByAlphabet(bytes, Base64Alphabet); }

std::string EncodeModifiedBase64(std::string_view bytes) {
    return EncodeByAlphabet(bytes, ModifiedBase64Alphabet);
}

std::string DecodeByAlphabet(std::string_view text, std::string_view alphabet) {
    const TAlphabetValues values = AlphabetValues(alphabet);
    const std::size_t n = text.size();
    std::string out(n, '\0');
    char* o = out.data();
    const auto value = [&](std::size_t pos) -> std::size_t {
        return pos < n ? values[static_cast<unsigned char>(text[pos])] : 64;
    };
    // Value 64 inside the text is the alphabet's pad: it ends its group, and
    // the next group starts after the pads, so the digits after them are
    // read in step with the groups they were written in.
    std::size_t i = 0;
    while (i < n) {
        while (i < n && value(i) == 64) ++i;
        if (i == n) break;
        const std::size_t x1 = value(i), x2 = value(i + 1), x3 = value(i + 2), x4 = value(i + 3);
        *o++ = static_cast<char>(((x1 & 63) << 2) | ((x2 & 48) >> 4));
        if (x2 == 64) {
            i += 2;
            continue;
        }
        if (x3 == 64) {
            i += 3;
            continue;
        }
        *o++ = static_cast<char>(((x2 & 15) << 4) | ((x3 & 60) >> 2));
        i += 4;
        if (x4 == 64) continue;
        *o++ = static_cast<char>(((x3 & 3) << 6) | (x4 & 63));
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string DecodeModifiedBase64(std::string_view text) {
    return DecodeByAlphabet(text, ModifiedBase64Alphabet);
}

std::string DecodeUULine(std::string_view line) { return DecodeCountedLine(line, UUAlphabet, true); }

std::string DecodeXXLine(std::string_view line) { return DecodeCountedLine(line, XXAlphabet, false); }

}  // namespace mime
