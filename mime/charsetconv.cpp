#include "mime/charsetconv.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <string_view>

#include "mime/codecs.h"
#include "mime/iconvbinding.h"

namespace mime {

const TReplacementTable EmptyReplacementTable{0};
std::atomic<bool> DisableIconv{false};
TMimeCharSet PreferredHeaderCharsets =
    TMimeCharSet::Range(TMimeChar::ISO_8859_1, TMimeChar::ISO_8859_10) +
    TMimeCharSet{TMimeChar::KOI8_R, TMimeChar::KOI8_U, TMimeChar::ISO_2022_JP, TMimeChar::GB2312,
                 TMimeChar::EUC_TW, TMimeChar::EUC_KR};

namespace {

// iconv's name of the intermediate form, as source and as an ignoring target.
const std::string IntermediateName = "UTF-16BE";
const std::string IntermediateIgnoreName = "UTF-16BE//IGNORE";

struct UnitFormat {
  int width;
  bool littleEndian;
};

UnitFormat FormatOf(TMimeChar c) {
  const int width = FourByteCharsets.Contains(c) ? 4 : TwoByteCharsets.Contains(c) ? 2 : 1;
  return {width, LittleEndianCharsets.Contains(c)};
}

int TableIndexOf(TMimeChar c) {
  const int i = static_cast<int>(c);
  return i < SingleByteTableCount ? i : 0;
}

// Unicode value to byte, 0 where no byte holds it; when several bytes hold a
// value the lowest wins.
using ReverseTable = std::array<std::uint8_t, 0x10000>;

const ReverseTable& ReverseTableOf(TMimeChar c) {
  static std::array<ReverseTable, SingleByteTableCount> tables{};
  static std::array<std::once_flag, SingleByteTableCount> built;
  const int index = TableIndexOf(c);
  std::call_once(built[index], [index] {
    ReverseTable& rev = tables[index];
    const TCodeTable& table = SingleByteCodeTables[index];
    for (int b = 0x80; b <= 0xFF; ++b)
      if (rev[table[b - 0x80]] == 0) rev[table[b - 0x80]] = static_cast<std::uint8_t>(b);
  });
  return tables[index];
}

// The names handed to iconv for each charset and kind of conversion, built
// once: short conversions should not pay for building them.
struct IconvNames {
  std::string plain, ignore, translit;
};

const IconvNames& IconvNamesOf(TMimeChar c) {
  static const std::array<IconvNames, MimeCharCount> names = [] {
    std::array<IconvNames, MimeCharCount> all;
    for (int i = 0; i < MimeCharCount; ++i) {
      const std::string name = CharsetName(static_cast<TMimeChar>(i));
      all[i] = {name, name + "//IGNORE", name + "//IGNORE//TRANSLIT"};
    }
    return all;
  }();
  return names[static_cast<std::size_t>(c)];
}

// A conversion borrowed from the binding's cache (the same as a new one),
// given back on every path.
class IconvLease {
 public:
  IconvLease() = default;
  IconvLease(const std::string& targetName, const std::string& sourceName)
      : handle_(IconvOpenCached(targetName, sourceName)) {}
  ~IconvLease() { IconvRelease(handle_); }
  IconvLease(const IconvLease&) = delete;
  IconvLease& operator=(const IconvLease&) = delete;
  bool Open() const { return handle_ != NoIconvHandle; }
  TIconvHandle Get() const { return handle_; }

 private:
  TIconvHandle handle_ = NoIconvHandle;
};

bool IsHighSurrogate(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
std::uint32_t CombineSurrogates(std::uint32_t hi, std::uint32_t lo) {
  return 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
}

void AppendUnit16(std::string& out, std::uint32_t u) {
  out += static_cast<char>((u >> 8) & 0xFF);
  out += static_cast<char>(u & 0xFF);
}

// A decoded value into the intermediate form: a surrogate pair above U+FFFF,
// the low 16 bits of values beyond Unicode.
void AppendValue(std::string& out, std::uint32_t v) {
  if (v >= 0x10000 && v <= 0x10FFFF) {
    v -= 0x10000;
    AppendUnit16(out, 0xD800 + (v >> 10));
    AppendUnit16(out, 0xDC00 + (v & 0x3FF));
  } else {
    AppendUnit16(out, v & 0xFFFF);
  }
}

// Writes a value of at most 21 bits in UTF-8.
char* PutUtf8(char* o, std::uint32_t v) {
  if (v < 0x80) {
    *o++ = static_cast<char>(v);
  } else if (v < 0x800) {
    *o++ = static_cast<char>(0xC0 | (v >> 6));
    *o++ = static_cast<char>(0x80 | (v & 0x3F));
  } else if (v < 0x10000) {
    *o++ = static_cast<char>(0xE0 | (v >> 12));
    *o++ = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (v & 0x3F));
  } else {
    *o++ = static_cast<char>(0xF0 | (v >> 18));
    *o++ = static_cast<char>(0x80 | ((v >> 12) & 0x3F));
    *o++ = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (v & 0x3F));
  }
  return o;
}

void AppendUtf8(std::string& out, std::uint32_t v) {
  auto put = [&out](std::uint32_t b) { out += static_cast<char>(b); };
  if (v < 0x80) {
    put(v);
  } else if (v < 0x800) {
    put(0xC0 | (v >> 6));
    put(0x80 | (v & 0x3F));
  } else if (v < 0x10000) {
    put(0xE0 | (v >> 12));
    put(0x80 | ((v >> 6) & 0x3F));
    put(0x80 | (v & 0x3F));
  } else if (v < 0x200000) {
    put(0xF0 | (v >> 18));
    put(0x80 | ((v >> 12) & 0x3F));
    put(0x80 | ((v >> 6) & 0x3F));
    put(0x80 | (v & 0x3F));
  } else if (v < 0x4000000) {
    put(0xF8 | (v >> 24));
    for (int shift = 18; shift >= 0; shift -= 6) put(0x80 | ((v >> shift) & 0x3F));
  } else if (v < 0x80000000u) {
    put(0xFC | (v >> 30));
    for (int shift = 24; shift >= 0; shift -= 6) put(0x80 | ((v >> shift) & 0x3F));
  } else {
    AppendUtf8(out, 0xFFFD);  // no UTF-8 form holds 32 bits
  }
}

// Calls emit with the value of every character of a UTF-8 text, read the
// lenient way: the lead byte's payload, then every continuation byte.
template <class Emit>
void ForEachUtf8Value(const std::string& text, Emit emit) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i++];
    if (c < 0x80) {
      emit(std::uint32_t{c});
      continue;
    }
    std::uint32_t v = 0;
    if ((c & 0xE0) == 0xC0) v = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) v = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) v = c & 0x07;
    else if ((c & 0xFC) == 0xF8) v = c & 0x03;
    else if ((c & 0xFE) == 0xFC) v = c & 0x01;
    while (i < n && (p[i] & 0xC0) == 0x80) v = (v << 6) | (p[i++] & 0x3F);
    emit(v);
  }
}

std::uint32_t ByteSwap32(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// The byte-order rules of the source half for one unit value; false when the
// unit is dropped.
bool KeepUnit(std::uint32_t v, bool& littleEndian) {
  if (v == 0xFFFE) {
    littleEndian = !littleEndian;
    return false;
  }
  return v != 0xFEFF;
}

// UTF-8 straight into the intermediate form; the same result as decoding
// into 4-byte units first and reading those.
std::string Utf8TextToUtf16(const std::string& text) {
  // Each character gives at most two bytes per byte it was read from (a
  // surrogate pair takes a sequence of at least three).
  std::string out(text.size() * 2, '\0');
  char* o = out.data();
  auto put = [&o](std::uint32_t u) {
    *o++ = static_cast<char>((u >> 8) & 0xFF);
    *o++ = static_cast<char>(u & 0xFF);
  };
  bool swapped = false;
  ForEachUtf8Value(text, [&](std::uint32_t v) {
    if (swapped) v = ByteSwap32(v);
    if (!KeepUnit(v, swapped)) return;
    if (v >= 0x10000 && v <= 0x10FFFF) {
      v -= 0x10000;
      put(0xD800 + (v >> 10));
      put(0xDC00 + (v & 0x3FF));
    } else {
      put(v);
    }
  });
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

// Whether a byte is a digit of UTF-7's base64 runs ("=" is not: it ends a run).
bool IsRunDigit(unsigned char c, bool modified) {
  const std::string_view digits = (modified ? ModifiedBase64Alphabet : Base64Alphabet).substr(0, 64);
  return c != 0 && digits.find(static_cast<char>(c)) != std::string_view::npos;
}

std::uint32_t UnitAt(const std::string& units, std::size_t i) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(units[2 * i])) << 8) |
         static_cast<unsigned char>(units[2 * i + 1]);
}

// The target half by the coders of this unit.
std::string WriteTarget(const std::string& units, TMimeChar target, const TReplacementTable& replacements,
                        bool transliterate) {
  const std::size_t count = units.size() / 2;  // a last odd byte is ignored
  const bool replacing = replacements.size() > 1;
  auto unit = [&](std::size_t i) -> std::uint32_t {
    const std::uint32_t u = UnitAt(units, i);
    return replacing ? ReplaceCodeUnit(static_cast<std::uint16_t>(u), replacements) : u;
  };
  // A surrogate pair at i gives its character and advances i past the low half.
  auto pairAt = [&](std::size_t& i, std::uint32_t u, std::uint32_t& value) {
    if (!IsHighSurrogate(u) || i + 1 >= count) return false;
    const std::uint32_t lo = unit(i + 1);
    if (!IsLowSurrogate(lo)) return false;
    value = CombineSurrogates(u, lo);
    ++i;
    return true;
  };

  std::string out;
  if (target == TMimeChar::UTF_8) {
    // At most three bytes per unit (a pair of units gives four).
    out.resize(count * 3);
    char* o = out.data();
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t u = unit(i);
      if (u < 0x80) {
        *o++ = static_cast<char>(u);
        continue;
      }
      pairAt(i, u, u);
      o = PutUtf8(o, u);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
  }

  const UnitFormat fmt = FormatOf(target);
  if (fmt.width == 1) {
    const ReverseTable& rev = ReverseTableOf(target);
    out.resize(count);
    char* o = out.data();
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t u = unit(i);
      std::uint32_t value;
      if (u < 0x80) {
        *o++ = static_cast<char>(u);
      } else if (!pairAt(i, u, value) && rev[u] != 0) {
        *o++ = static_cast<char>(rev[u]);
      } else if (transliterate) {
        *o++ = '_';
      }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
  }

  out.reserve(count * static_cast<std::size_t>(fmt.width));
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t u = unit(i);
    if (fmt.width == 4) pairAt(i, u, u);
    out += WriteCodeUnit(u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF, (u >> 24) & 0xFF, fmt.width,
                         fmt.littleEndian);
  }
  if (target == TMimeChar::UTF_7) return Ucs2ToUtf7(out, false);
  if (target == TMimeChar::UTF_7mod) return Ucs2ToUtf7(out, true);
  return out;
}

// iconv leaves a UTF-7 base64 run open at the end of its output, since it is
// never asked to flush; a "-" after the text closes it and is removed again.
bool NeedsRunClosed(TMimeChar target) {
  return target == TMimeChar::UTF_7 || target == TMimeChar::UTF_7mod;
}

std::string IconvTarget(TIconvHandle handle, std::string units, TMimeChar target) {
  const bool close = NeedsRunClosed(target);
  if (close) units.append("\0-", 2);
  std::string out;
  IconvConvert(handle, units, out);
  if (close && !out.empty()) out.pop_back();
  return out;
}

// Charsets that hold every character: a conversion into them never meets a
// character it cannot write.
constexpr TMimeCharSet UnicodeForms{TMimeChar::UTF_8,   TMimeChar::UCS_2,    TMimeChar::UCS_2LE,
                                    TMimeChar::UCS_4,   TMimeChar::UCS_4LE,  TMimeChar::UTF_16,
                                    TMimeChar::UTF_16LE, TMimeChar::UTF_32, TMimeChar::UTF_32LE};

// Single-byte text straight into UTF-8: the same result as going through the
// intermediate form, without building it.
std::string SingleByteToUtf8(const std::string& text, TMimeChar source) {
  const TCodeTable& table = SingleByteCodeTables[TableIndexOf(source)];
  std::string out(text.size() * 3, '\0');
  char* o = out.data();
  for (unsigned char c : text) {
    if (c < 0x80) *o++ = static_cast<char>(c);
    else o = PutUtf8(o, table[c - 0x80]);
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

// The number of bytes of 0x80 and above.
std::size_t CountHighBytes(std::string_view text) {
  // Eight bytes at a time: the top bit of each byte is added into its own
  // byte of a sum, and the sums are folded before any of them can reach 256
  // (into four 16-bit sums first, since all eight may add up to 2040).
  constexpr std::uint64_t kLowBits = 0x0101010101010101u;
  constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFu;
  const char* p = text.data();
  std::size_t left = text.size();
  std::size_t count = 0;
  while (left >= 8) {
    std::uint64_t sums = 0;
    for (int k = 0; k < 255 && left >= 8; ++k, p += 8, left -= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      sums += (word >> 7) & kLowBits;
    }
    const std::uint64_t pairs = (sums & kEvenBytes) + ((sums >> 8) & kEvenBytes);
    count += static_cast<std::size_t>((pairs * 0x0001000100010001u) >> 48);
  }
  for (; left > 0; ++p, --left) count += static_cast<unsigned char>(*p) >> 7;
  return count;
}

// ISO-8859-1 into UTF-8, given the number of its bytes above 0x7F: byte b is
// character U+00b, so this is what iconv, the own table and every other route
// give for every input. Runs of ASCII are copied eight bytes at a time.
std::string Latin1ToUtf8(std::string_view text, std::size_t highBytes) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  const std::size_t size = text.size() + highBytes;
  std::string out(size + 1, '\0');  // one spare byte for the last second-byte store
  char* o = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p != end) {
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & kHighBits) == 0) {
        std::memcpy(o, &word, 8);
        o += 8;
        p += 8;
        continue;
      }
    }
    for (const auto* const stop = p + std::min<std::ptrdiff_t>(8, end - p); p != stop; ++p) {
      const unsigned c = *p;
      const unsigned high = c >> 7;
      o[0] = static_cast<char>(high ? 0xC0 | (c >> 6) : c);
      o[1] = static_cast<char>(0x80 | (c & 0x3F));
      o += 1 + high;
    }
  }
  out.resize(size);
  return out;
}

// Whether the conversion is ISO-8859-1 (US-ASCII text is read as it) into
// UTF-8 without replacements: done by Latin1ToUtf8 whatever the state of iconv.
bool IsLatin1ToUtf8(TMimeChar source, TMimeChar target, const TReplacementTable& replacements) {
  return source == TMimeChar::ISO_8859_1 && target == TMimeChar::UTF_8 && replacements.size() <= 1;
}

}  // namespace

std::string ConvertCharsetText(const std::string& text, TMimeChar source, TMimeChar target) {
  return ConvertCharsetTextWithTable(text, source, target, EmptyReplacementTable);
}

std::string ConvertCharsetText(std::string&& text, TMimeChar source, TMimeChar target) {
  if (source == target) return std::move(text);
  if (IsLatin1ToUtf8(source, target, EmptyReplacementTable)) {
    const std::size_t highBytes = CountHighBytes(text);
    if (highBytes == 0) return std::move(text);  // ASCII is the same in both
    return Latin1ToUtf8(text, highBytes);
  }
  return ConvertCharsetTextWithTable(text, source, target, EmptyReplacementTable);
}

std::string ConvertCharsetTextWithTable(const std::string& text, TMimeChar source, TMimeChar target,
                                        const TReplacementTable& replacements) {
  return ConvertCharsetTextEx(text, source, target, replacements, true);
}

std::string ConvertCharsetTextEx(const std::string& text, TMimeChar source, TMimeChar target,
                                 const TReplacementTable& replacements, bool transliterate) {
  const bool replacing = replacements.size() > 1;
  if (!replacing && source == target) return text;
  if (IsLatin1ToUtf8(source, target, replacements)) return Latin1ToUtf8(text, CountHighBytes(text));

  const IconvNames& sourceNames = IconvNamesOf(source);
  const IconvNames& targetNames = IconvNamesOf(target);
  const IconvLease from = DisableIconv ? IconvLease() : IconvLease(IntermediateIgnoreName, sourceNames.plain);

  // Both halves through iconv into a form that holds every character: one
  // iconv conversion gives the same result with half the work.
  if (from.Open() && !replacing && UnicodeForms.Contains(target)) {
    const IconvLease probe(targetNames.ignore, IntermediateName);
    if (probe.Open()) {
      const IconvLease direct(targetNames.ignore, sourceNames.plain);
      if (direct.Open()) {
        std::string out;
        IconvConvert(direct.Get(), text, out);
        return out;
      }
    }
  }

  std::string units;
  if (from.Open()) {
    IconvConvert(from.Get(), text, units);
  } else if (!replacing && target == TMimeChar::UTF_8 && FormatOf(source).width == 1 &&
             (DisableIconv || !LoadIconvLibrary())) {  // iconv would take the target half
    return SingleByteToUtf8(text, source);
  } else {
    units = TextToUcs2(text, source);
  }

  const IconvLease to = DisableIconv    ? IconvLease()
                        : transliterate ? IconvLease(targetNames.translit, IntermediateName)
                                        : IconvLease(targetNames.ignore, IntermediateName);
  if (!to.Open()) return WriteTarget(units, target, replacements, transliterate);
  if (!replacing) return IconvTarget(to.Get(), std::move(units), target);

  // With replacements iconv converts unit by unit (a surrogate pair together).
  std::string out;
  const std::size_t count = units.size() / 2;
  for (std::size_t i = 0; i < count; ++i) {
    std::string piece;
    const std::uint32_t u = ReplaceCodeUnit(static_cast<std::uint16_t>(UnitAt(units, i)), replacements);
    AppendUnit16(piece, u);
    if (IsHighSurrogate(u) && i + 1 < count) {
      const std::uint32_t lo = ReplaceCodeUnit(static_cast<std::uint16_t>(UnitAt(units, i + 1)), replacements);
      if (IsLowSurrogate(lo)) {
        AppendUnit16(piece, lo);
        ++i;
      }
    }
    out += IconvTarget(to.Get(), std::move(piece), target);
  }
  return out;
}

TMimeChar BestCharsetFor(const std::string& text, TMimeChar charset, const TMimeCharSet& candidates) {
  const std::string sample = text.substr(0, 1024);
  TMimeChar best = TMimeChar::ISO_8859_1;
  std::size_t bestLength = 0;
  for (int i = 0; i < MimeCharCount; ++i) {
    const auto candidate = static_cast<TMimeChar>(i);
    if (!candidates.Contains(candidate)) continue;
    const std::string there = ConvertCharsetTextEx(sample, charset, candidate, EmptyReplacementTable, false);
    const std::string back = ConvertCharsetTextEx(there, candidate, charset, EmptyReplacementTable, false);
    if (back == sample) return candidate;
    if (back.size() > bestLength) {
      best = candidate;
      bestLength = back.size();
    }
  }
  return best;
}

std::string TextToUcs2(const std::string& text, TMimeChar source) {
  if (source == TMimeChar::UTF_8) return Utf8TextToUtf16(text);
  std::string decoded;
  const std::string* input = &text;
  if (source == TMimeChar::UTF_7 || source == TMimeChar::UTF_7mod) {
    decoded = Utf7ToUcs2(text, source == TMimeChar::UTF_7mod);
    input = &decoded;
  }

  const UnitFormat fmt = FormatOf(source);
  std::string out;
  if (fmt.width == 1) {
    // A single byte is never a byte-order mark.
    const TCodeTable& table = SingleByteCodeTables[TableIndexOf(source)];
    out.resize(input->size() * 2);
    char* o = out.data();
    for (unsigned char c : *input) {
      const std::uint32_t u = c < 0x80 ? c : table[c - 0x80];
      *o++ = static_cast<char>(u >> 8);
      *o++ = static_cast<char>(u & 0xFF);
    }
    return out;
  }

  out.reserve(input->size() + input->size() % 4 + 4);
  bool littleEndian = fmt.littleEndian;
  std::size_t index = 0;
  while (index < input->size()) {
    const TCodeUnit u = ReadCodeUnit(*input, index, fmt.width, littleEndian);
    const std::uint32_t v = u.b1 | (u.b2 << 8) | (u.b3 << 16) | (static_cast<std::uint32_t>(u.b4) << 24);
    if (KeepUnit(v, littleEndian)) AppendValue(out, v);
  }
  return out;
}

TCodeUnit ReadCodeUnit(const std::string& text, std::size_t& index, int width, bool littleEndian) {
  if (width < 1 || width > 4) width = 1;
  const std::size_t w = static_cast<std::size_t>(width);
  TCodeUnit unit;
  if (index <= text.size() && text.size() - index >= w) {
    std::uint8_t* b[4] = {&unit.b1, &unit.b2, &unit.b3, &unit.b4};
    for (std::size_t k = 0; k < w; ++k) {
      const auto byte = static_cast<std::uint8_t>(text[index + k]);
      *b[littleEndian ? k : w - 1 - k] = byte;
    }
  }
  index += w;
  return unit;
}

std::string WriteCodeUnit(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4, int width,
                          bool littleEndian) {
  if (width < 1 || width > 4) width = 1;
  const char bytes[4] = {static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3),
                         static_cast<char>(b4)};
  std::string out(bytes, static_cast<std::size_t>(width));
  if (!littleEndian) std::reverse(out.begin(), out.end());
  return out;
}

std::string Utf8ToUcs4(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 4);
  ForEachUtf8Value(text, [&out](std::uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>((v >> 16) & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
  });
  return out;
}

std::string Ucs4ToUtf8(const std::string& units) {
  std::string out;
  out.reserve(units.size());
  std::size_t index = 0;
  while (index < units.size()) {
    const TCodeUnit u = ReadCodeUnit(units, index, 4, false);
    AppendUtf8(out, u.b1 | (u.b2 << 8) | (u.b3 << 16) | (static_cast<std::uint32_t>(u.b4) << 24));
  }
  return out;
}

std::string Utf7ToUcs2(const std::string& text, bool modified) {
  const char shift = modified ? '&' : '+';
  std::string out;
  out.reserve(text.size() * 2);
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i++];
    if (c != shift) {
      AppendUnit16(out, static_cast<unsigned char>(c));
      continue;
    }
    const std::size_t start = i;
    while (i < n && text[i] != '-' && IsRunDigit(static_cast<unsigned char>(text[i]), modified)) ++i;
    const std::string digits = text.substr(start, i - start);
    if (i < n && text[i] == '-') ++i;
    if (digits.empty()) {
      AppendUnit16(out, static_cast<unsigned char>(shift));
      continue;
    }
    const std::string bytes = modified ? DecodeModifiedBase64(digits) : DecodeBase64(digits);
    if (bytes.size() % 2 == 0) {
      out += bytes;
    } else {
      // Not a valid run: keep its characters.
      AppendUnit16(out, static_cast<unsigned char>(shift));
      for (unsigned char d : digits) AppendUnit16(out, d);
    }
  }
  return out;
}

std::string Ucs2ToUtf7(const std::string& units, bool modified) {
  const char shift = modified ? '&' : '+';
  std::string out;
  out.reserve(units.size());
  std::size_t index = 0;
  auto next = [&]() {
    const TCodeUnit u = ReadCodeUnit(units, index, 2, false);
    return static_cast<std::uint32_t>(u.b1 | (u.b2 << 8));
  };
  std::string run;
  while (index < units.size()) {
    std::uint32_t u = next();
    if (u < 0x80) {
      out += static_cast<char>(u);
      if (u == static_cast<unsigned char>(shift)) out += '-';
      continue;
    }
    run.clear();
    AppendUnit16(run, u);
    while (index < units.size()) {
      const std::size_t before = index;
      u = next();
      if (u < 0x80) {
        index = before;
        break;
      }
      AppendUnit16(run, u);
    }
    const std::string digits = modified ? EncodeModifiedBase64(run) : EncodeBase64(run);
    out += shift;
    out.append(digits, 0, digits.find('='));
    out += '-';
  }
  return out;
}

void SingleByteTableOf(TMimeChar charset, TCodeTable& table) {
  CopyCodeTable(SingleByteCodeTables[TableIndexOf(charset)], table);
}

void CopyCodeTable(const TCodeTable& source, TCodeTable& target) { target = source; }

std::uint16_t ReplaceCodeUnit(std::uint16_t code, const TReplacementTable& replacements) {
  if (replacements.size() <= 1) return code;
  for (std::size_t i = 0; i + 1 < replacements.size(); i += 2)
    if (replacements[i] == code) return replacements[i + 1];
  return code;
}

}  // namespace mime
