#pragma once
// The charset vocabulary: every charset the message library can name or
// convert, the names used for them in messages, code pages and byte-order
// marks.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace mime {

// The order is fixed: the single-byte tables are indexed by it (the first 25
// values), the charset chooser tries candidates in it, and TMimeCharSet uses
// it as bit positions.
enum class TMimeChar : std::uint8_t {
  ISO_8859_1, ISO_8859_2, ISO_8859_3, ISO_8859_4, ISO_8859_5, ISO_8859_6, ISO_8859_7,
  ISO_8859_8, ISO_8859_9, ISO_8859_10, ISO_8859_13, ISO_8859_14, ISO_8859_15,
  CP1250, CP1251, CP1252, CP1253, CP1254, CP1255, CP1256, CP1257, CP1258,
  KOI8_R, CP895, CP852,
  UCS_2, UCS_4, UTF_8, UTF_7, UTF_7mod, UCS_2LE, UCS_4LE, UTF_16, UTF_16LE, UTF_32, UTF_32LE,
  C99, JAVA, ISO_8859_16, KOI8_U, KOI8_RU, CP862, CP866,
  MAC, MACCE, MACICE, MACCRO, MACRO, MACCYR, MACUK, MACGR, MACTU, MACHEB, MACAR, MACTH,
  ROMAN8, NEXTSTEP, ARMASCII, GEORGIAN_AC, GEORGIAN_PS, KOI8_T, MULELAO, CP1133,
  TIS620, CP874, VISCII, TCVN,
  ISO_IR_14, JIS_X0201, JIS_X0208, JIS_X0212, GB1988_80, GB2312_80, ISO_IR_165, ISO_IR_149,
  EUC_JP, SHIFT_JIS, CP932, ISO_2022_JP, ISO_2022_JP1, ISO_2022_JP2,
  GB2312, CP936, GB18030, ISO_2022_CN, ISO_2022_CNE, HZ, EUC_TW, BIG5, CP950, BIG5_HKSCS,
  EUC_KR, CP949, CP1361, ISO_2022_KR,
  CP737, CP775, CP853, CP855, CP857, CP858, CP860, CP861, CP863, CP864, CP865, CP869, CP1125,
};

inline constexpr int MimeCharCount = 108;

// A set of charsets, one bit per enumeration position.
class TMimeCharSet {
 public:
  constexpr TMimeCharSet() = default;
  constexpr TMimeCharSet(std::initializer_list<TMimeChar> values) {
    for (TMimeChar c : values) Include(c);
  }
  // Every value from first to last, both included.
  static constexpr TMimeCharSet Range(TMimeChar first, TMimeChar last) {
    TMimeCharSet s;
    for (int i = static_cast<int>(first); i <= static_cast<int>(last); ++i)
      s.Include(static_cast<TMimeChar>(i));
    return s;
  }
  constexpr void Include(TMimeChar c) {
    const int i = static_cast<int>(c);
    bits_[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  constexpr void Exclude(TMimeChar c) {
    const int i = static_cast<int>(c);
    bits_[i / 64] &= ~(std::uint64_t{1} << (i % 64));
  }
  constexpr bool Contains(TMimeChar c) const {
    const int i = static_cast<int>(c);
    return i < MimeCharCount && ((bits_[i / 64] >> (i % 64)) & 1) != 0;
  }
  constexpr bool Empty() const { return bits_[0] == 0 && bits_[1] == 0; }
  constexpr TMimeCharSet operator+(const TMimeCharSet& o) const {
    TMimeCharSet s = *this;
    s.bits_[0] |= o.bits_[0];
    s.bits_[1] |= o.bits_[1];
    return s;
  }
  constexpr bool operator==(const TMimeCharSet&) const = default;

 private:
  std::array<std::uint64_t, 2> bits_{};
};

// One entry of the name table: a charset and its upper-case names separated
// by single blanks, the preferred name first.
struct TIconvChar {
  TMimeChar Charset;
  const char* Aliases;
};

inline constexpr int CharsetAliasCount = 113;
// Looked up from the first entry on; several entries may share a charset.
// CP895 and UTF_7mod have none: the name functions handle them themselves.
extern const std::array<TIconvChar, CharsetAliasCount> CharsetAliasTable;

// The charset of a name from a message, ignoring ASCII letter case. Names
// holding "KAMENICKY" or "895" give CP895, names holding "MUTF-7" UTF_7mod;
// unknown, empty and blank-padded names give ISO_8859_1.
TMimeChar CharsetFromName(const std::string& name);
// The preferred name; also the name handed to iconv.
std::string CharsetName(TMimeChar value);
// A Windows code page number; unlisted numbers give CP1252.
TMimeChar CharsetFromCodePage(int codePage);
// The charset of the system's 8-bit text: always UTF-8 (code page 65001), the
// encoding of the desktop, whatever the process locale says.
TMimeChar SystemCharset();
// The byte-order mark written before text in this charset (often empty).
std::string CharsetBOM(TMimeChar value);

// Table lookup only: ISO_8859_1 when no entry holds the (upper-cased) name.
TMimeChar CharsetFromAliasTable(const std::string& name);
// Table lookup only: the first word of the value's first entry, or "ISO-8859-1".
std::string PreferredCharsetName(TMimeChar value);
// True when name is one of the blank-separated words of aliases (or a run of
// them); compared exactly, and an empty name matches nothing.
bool AliasListHasName(const std::string& name, const std::string& aliases);

}  // namespace mime
