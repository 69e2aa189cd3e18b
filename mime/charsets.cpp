/*
 * Maps charset names, Windows code page numbers and byte-order marks to and from TMimeChar, all
 * driven by one table of blank-separated alias lists. A name is upper-cased first. CP895 and
 * UTF_7mod are then caught by substring tests, and the rest go through a word index built once
 * from the table; a name holding blanks falls back to scanning the lists. Going from charset to
 * name takes the first word of the charset's first entry. Unknown names give ISO_8859_1 and
 * unknown code pages give CP1252.
 */
#include "mime/charsets.h"

#include <string_view>
#include <unordered_map>

#include "mime/headertext.h"

namespace mime {

namespace {

// The code page the platform's 8-bit text is in: UTF-8 on the desktop.
constexpr int SystemCodePage = 65001;

}  // namespace

// Entry order matters twice. The word index keeps the first entry that holds a word, and
// PreferredCharsetName uses the first entry of a charset. So the US-ASCII, 850 and 437 lists,
// which also map to ISO_8859_1, can be looked up but never supply its name, because the ISO-8859-1
// entry comes first. Likewise UCS_2 is named "ISO-10646-UCS-2", not "UCS-2BE".
const std::array<TIconvChar, CharsetAliasCount> CharsetAliasTable = {{
    {TMimeChar::ISO_8859_1, "ISO-8859-1 CP819 IBM819 ISO-IR-100 ISO8859-1 ISO_8859-1 ISO_8859-1:1987 L1 LATIN1 CSISOLATIN1"},
    {TMimeChar::UTF_8, "UTF-8"},
    {TMimeChar::UCS_2, "ISO-10646-UCS-2 UCS-2 CSUNICODE"},
    {TMimeChar::UCS_2, "UCS-2BE UNICODE-1-1 UNICODEBIG CSUNICODE11"},
    {TMimeChar::UCS_2LE, "UCS-2LE UNICODELITTLE"},
    {TMimeChar::UCS_4, "ISO-10646-UCS-4 UCS-4 CSUCS4"},
    {TMimeChar::UCS_4, "UCS-4BE"},
    {TMimeChar::UCS_4LE, "UCS-4LE"},
    {TMimeChar::UTF_16, "UTF-16"},
    {TMimeChar::UTF_16, "UTF-16BE"},
    {TMimeChar::UTF_16LE, "UTF-16LE"},
    {TMimeChar::UTF_32, "UTF-32"},
    {TMimeChar::UTF_32, "UTF-32BE"},
    {TMimeChar::UTF_32LE, "UTF-32LE"},
    {TMimeChar::UTF_7, "UNICODE-1-1-UTF-7 UTF-7 CSUNICODE11UTF7"},
    {TMimeChar::C99, "C99"},
    {TMimeChar::JAVA, "JAVA"},
    {TMimeChar::ISO_8859_1, "US-ASCII ANSI_X3.4-1968 ANSI_X3.4-1986 ASCII CP367 IBM367 ISO-IR-6 ISO646-US ISO_646.IRV:1991 US CSASCII"},
    {TMimeChar::ISO_8859_2, "ISO-8859-2 ISO-IR-101 ISO8859-2 ISO_8859-2 ISO_8859-2:1987 L2 LATIN2 CSISOLATIN2"},
    {TMimeChar::ISO_8859_3, "ISO-8859-3 ISO-IR-109 ISO8859-3 ISO_8859-3 ISO_8859-3:1988 L3 LATIN3 CSISOLATIN3"},
    {TMimeChar::ISO_8859_4, "ISO-8859-4 ISO-IR-110 ISO8859-4 ISO_8859-4 ISO_8859-4:1988 L4 LATIN4 CSISOLATIN4"},
    {TMimeChar::ISO_8859_5, "ISO-8859-5 CYRILLIC ISO-IR-144 ISO8859-5 ISO_8859-5 ISO_8859-5:1988 CSISOLATINCYRILLIC"},
    {TMimeChar::ISO_8859_6, "ISO-8859-6 ARABIC ASMO-708 ECMA-114 ISO-IR-127 ISO8859-6 ISO_8859-6 ISO_8859-6:1987 CSISOLATINARABIC"},
    {TMimeChar::ISO_8859_7, "ISO-8859-7 ECMA-118 ELOT_928 GREEK GREEK8 ISO-IR-126 ISO8859-7 ISO_8859-7 ISO_8859-7:1987 CSISOLATINGREEK"},
    {TMimeChar::ISO_8859_8, "ISO-8859-8 HEBREW ISO_8859-8 ISO-IR-138 ISO8859-8 ISO_8859-8:1988 CSISOLATINHEBREW ISO-8859-8-I"},
    {TMimeChar::ISO_8859_9, "ISO-8859-9 ISO-IR-148 ISO8859-9 ISO_8859-9 ISO_8859-9:1989 L5 LATIN5 CSISOLATIN5"},
    {TMimeChar::ISO_8859_10, "ISO-8859-10 ISO-IR-157 ISO8859-10 ISO_8859-10 ISO_8859-10:1992 L6 LATIN6 CSISOLATIN6"},
    {TMimeChar::ISO_8859_13, "ISO-8859-13 ISO-IR-179 ISO8859-13 ISO_8859-13 L7 LATIN7"},
    {TMimeChar::ISO_8859_14, "ISO-8859-14 ISO-CELTIC ISO-IR-199 ISO8859-14 ISO_8859-14 ISO_8859-14:1998 L8 LATIN8"},
    {TMimeChar::ISO_8859_15, "ISO-8859-15 ISO-IR-203 ISO8859-15 ISO_8859-15 ISO_8859-15:1998"},
    {TMimeChar::ISO_8859_16, "ISO-8859-16 ISO-IR-226 ISO8859-16 ISO_8859-16 ISO_8859-16:2000"},
    {TMimeChar::KOI8_R, "KOI8-R CSKOI8R"},
    {TMimeChar::KOI8_U, "KOI8-U"},
    {TMimeChar::KOI8_RU, "KOI8-RU"},
    {TMimeChar::CP1250, "WINDOWS-1250 CP1250 MS-EE"},
    {TMimeChar::CP1251, "WINDOWS-1251 CP1251 MS-CYRL"},
    {TMimeChar::CP1252, "WINDOWS-1252 CP1252 MS-ANSI"},
    {TMimeChar::CP1253, "WINDOWS-1253 CP1253 MS-GREEK"},
    {TMimeChar::CP1254, "WINDOWS-1254 CP1254 MS-TURK"},
    {TMimeChar::CP1255, "WINDOWS-1255 CP1255 MS-HEBR"},
    {TMimeChar::CP1256, "WINDOWS-1256 CP1256 MS-ARAB"},
    {TMimeChar::CP1257, "WINDOWS-1257 CP1257 WINBALTRIM"},
    {TMimeChar::CP1258, "WINDOWS-1258 CP1258"},
    {TMimeChar::ISO_8859_1, "850 CP850 IBM850 CSPC850MULTILINGUAL"},
    {TMimeChar::CP862, "862 CP862 IBM862 CSPC862LATINHEBREW"},
    {TMimeChar::CP866, "866 CP866 IBM866 CSIBM866"},
    {TMimeChar::MAC, "MAC MACINTOSH MACROMAN CSMACINTOSH"},
    {TMimeChar::MACCE, "MACCENTRALEUROPE"},
    {TMimeChar::MACICE, "MACICELAND"},
    {TMimeChar::MACCRO, "MACCROATIAN"},
    {TMimeChar::MACRO, "MACROMANIA"},
    {TMimeChar::MACCYR, "MACCYRILLIC"},
    {TMimeChar::MACUK, "MACUKRAINE"},
    {TMimeChar::MACGR, "MACGREEK"},
    {TMimeChar::MACTU, "MACTURKISH"},
    {TMimeChar::MACHEB, "MACHEBREW"},
    {TMimeChar::MACAR, "MACARABIC"},
    {TMimeChar::MACTH, "MACTHAI"},
    {TMimeChar::ROMAN8, "HP-ROMAN8 R8 ROMAN8 CSHPROMAN8"},
    {TMimeChar::NEXTSTEP, "NEXTSTEP"},
    {TMimeChar::ARMASCII, "ARMSCII-8"},
    {TMimeChar::GEORGIAN_AC, "GEORGIAN-ACADEMY"},
    {TMimeChar::GEORGIAN_PS, "GEORGIAN-PS"},
    {TMimeChar::KOI8_T, "KOI8-T"},
    {TMimeChar::MULELAO, "MULELAO-1"},
    {TMimeChar::CP1133, "CP1133 IBM-CP1133"},
    {TMimeChar::TIS620, "TIS-620 ISO-IR-166 TIS620 TIS620-0 TIS620.2529-1 TIS620.2533-0 TIS620.2533-1"},
    {TMimeChar::CP874, "CP874 WINDOWS-874"},
    {TMimeChar::VISCII, "VISCII VISCII1.1-1 CSVISCII"},
    {TMimeChar::TCVN, "TCVN TCVN-5712 TCVN5712-1 TCVN5712-1:1993"},
    {TMimeChar::ISO_IR_14, "ISO-IR-14 ISO646-JP JIS_C6220-1969-RO JP CSISO14JISC6220RO"},
    {TMimeChar::JIS_X0201, "JISX0201-1976 JIS_X0201 X0201 CSHALFWIDTHKATAKANA"},
    {TMimeChar::JIS_X0208, "ISO-IR-87 JIS0208 JIS_C6226-1983 JIS_X0208 JIS_X0208-1983 JIS_X0208-1990 X0208 CSISO87JISX0208"},
    {TMimeChar::JIS_X0212, "ISO-IR-159 JIS_X0212 JIS_X0212-1990 JIS_X0212.1990-0 X0212 CSISO159JISX02121990"},
    {TMimeChar::GB1988_80, "CN GB_1988-80 ISO-IR-57 ISO646-CN CSISO57GB1988"},
    {TMimeChar::GB2312_80, "CHINESE GB_2312-80 ISO-IR-58 CSISO58GB231280"},
    {TMimeChar::ISO_IR_165, "CN-GB-ISOIR165 ISO-IR-165"},
    {TMimeChar::ISO_IR_149, "ISO-IR-149 KOREAN KSC_5601 KS_C_5601-1987 KS_C_5601-1989 CSKSC56011987"},
    {TMimeChar::EUC_JP, "EUC-JP EUCJP EXTENDED_UNIX_CODE_PACKED_FORMAT_FOR_JAPANESE CSEUCPKDFMTJAPANESE"},
    {TMimeChar::SHIFT_JIS, "SHIFT-JIS MS_KANJI SHIFT_JIS SJIS CSSHIFTJIS"},
    {TMimeChar::CP932, "CP932"},
    {TMimeChar::ISO_2022_JP, "ISO-2022-JP CSISO2022JP"},
    {TMimeChar::ISO_2022_JP1, "ISO-2022-JP-1"},
    {TMimeChar::ISO_2022_JP2, "ISO-2022-JP-2 CSISO2022JP2"},
    {TMimeChar::GB2312, "CN-GB EUC-CN EUCCN GB2312 CSGB2312"},
    {TMimeChar::CP936, "CP936 GBK"},
    {TMimeChar::GB18030, "GB18030"},
    {TMimeChar::ISO_2022_CN, "ISO-2022-CN CSISO2022CN"},
    {TMimeChar::ISO_2022_CNE, "ISO-2022-CN-EXT"},
    {TMimeChar::HZ, "HZ HZ-GB-2312"},
    {TMimeChar::EUC_TW, "EUC-TW EUCTW CSEUCTW"},
    {TMimeChar::BIG5, "BIG5 BIG-5 BIG-FIVE BIGFIVE CN-BIG5 CSBIG5"},
    {TMimeChar::CP950, "CP950"},
    {TMimeChar::BIG5_HKSCS, "BIG5-HKSCS BIG5HKSCS"},
    {TMimeChar::EUC_KR, "EUC-KR EUCKR CSEUCKR"},
    {TMimeChar::CP949, "CP949 UHC"},
    {TMimeChar::CP1361, "CP1361 JOHAB"},
    {TMimeChar::ISO_2022_KR, "ISO-2022-KR CSISO2022KR"},
    {TMimeChar::ISO_8859_1, "437 CP437 IBM437 CSPC8CODEPAGE437"},
    {TMimeChar::CP737, "CP737"},
    {TMimeChar::CP775, "CP775 IBM775 CSPC775BALTIC"},
    {TMimeChar::CP852, "852 CP852 IBM852 CSPCP852"},
    {TMimeChar::CP853, "CP853"},
    {TMimeChar::CP855, "855 CP855 IBM855 CSIBM855"},
    {TMimeChar::CP857, "857 CP857 IBM857 CSIBM857"},
    {TMimeChar::CP858, "CP858"},
    {TMimeChar::CP860, "860 CP860 IBM860 CSIBM860"},
    {TMimeChar::CP861, "861 CP-IS CP861 IBM861 CSIBM861"},
    {TMimeChar::CP863, "863 CP863 IBM863 CSIBM863"},
    {TMimeChar::CP864, "CP864 IBM864 CSIBM864"},
    {TMimeChar::CP865, "865 CP865 IBM865 CSIBM865"},
    {TMimeChar::CP869, "869 CP-GR CP869 IBM869 CSIBM869"},
    {TMimeChar::CP1125, "CP1125"},
}};

// Accepts the name in four positions: the whole list, a prefix followed by a blank, a suffix
// preceded by a blank, or blank-framed inside the list. Example: "UCS-2" against "ISO-10646-UCS-2
// UCS-2 CSUNICODE" fails the first three and is found as " UCS-2 ". A run of several words, such
// as "UCS-2 CSUNICODE", matches the same way.
bool AliasListHasName(const std::string& name, const std::string& aliases) {
  // Without this guard an empty name would pass the prefix test whenever the list starts with a
  // blank.
  if (name.empty()) return false;
  const std::string_view list(aliases);
  if (list == name) return true;
  // The neighbouring character only exists when the list is longer than the name; equal lengths
  // are already settled by the exact comparison above.
  if (list.size() > name.size()) {
    if (list.starts_with(name) && list[name.size()] == ' ') return true;
    if (list.ends_with(name) && list[list.size() - name.size() - 1] == ' ') return true;
  }
  // Requiring blanks on both sides keeps "UCS-2" from matching inside "ISO-10646-UCS-2" or
  // "UCS-2BE".
  return list.find(" " + name + " ") != std::string_view::npos;
}

namespace {

// Every alias word with the charset of the first entry that holds it, built
// once: names are looked up for each part and each encoded word.
const std::unordered_map<std::string_view, TMimeChar>& AliasWordIndex() {
  // A function-local static, so the map is built on the first call only, with thread-safe
  // initialization. Its keys are views into the table's string literals, which live for the whole
  // program.
  static const std::unordered_map<std::string_view, TMimeChar> index = [] {
    std::unordered_map<std::string_view, TMimeChar> words;
    for (const TIconvChar& entry : CharsetAliasTable) {
      std::string_view list(entry.Aliases);
      while (!list.empty()) {
        // When no blank is left, substr takes the rest of the list as the last word, and
        // remove_prefix below empties the list so the loop ends.
        const std::size_t blank = list.find(' ');
        const std::string_view word = list.substr(0, blank);
        // Doubled or trailing blanks would give empty words; skipping them keeps the empty name
        // unmatched.
        if (!word.empty()) words.emplace(word, entry.Charset);  // an earlier entry keeps the word
        list.remove_prefix(blank == std::string_view::npos ? list.size() : blank + 1);
      }
    }
    return words;
  }();
  return index;
}

// Expects an already upper-cased name. Example: "latin1" arrives as "LATIN1", which is one hash
// lookup giving ISO_8859_1. An empty name finds no key and also gives ISO_8859_1.
TMimeChar CharsetFromUpperName(const std::string& upper) {
  if (upper.find(' ') == std::string::npos) {
    const auto& index = AliasWordIndex();
    // The std::string converts to a string_view that points into upper; it is used only for this
    // lookup.
    const auto found = index.find(upper);
    return found != index.end() ? found->second : TMimeChar::ISO_8859_1;
  }
  // A name with blanks can only match a run of words of one list.
  for (const TIconvChar& entry : CharsetAliasTable)
    if (AliasListHasName(upper, entry.Aliases)) return entry.Charset;
  // Blank-padded names land here. " UTF-8" is not a run of words in any list (it matches neither
  // exactly nor at a blank boundary), so it gives ISO_8859_1.
  return TMimeChar::ISO_8859_1;
}

}  // namespace

// Unlike CharsetFromName, this skips the CP895 and UTF_7mod substring tests, so for example
// "CP-895" gives ISO_8859_1 here.
TMimeChar CharsetFromAliasTable(const std::string& name) { return CharsetFromUpperName(UpperCaseAscii(name)); }

TMimeChar CharsetFromName(const std::string& name) {
  const std::string upper = UpperCaseAscii(name);
  // These tests match anywhere in the name and run before the table, which has no entries for
  // these two charsets. Thus "X-KAMENICKY" and "IBM-895" both give CP895.
  if (upper.find("KAMENICKY") != std::string::npos || upper.find("895") != std::string::npos)
    return TMimeChar::CP895;
  // The "M" is needed: plain "UTF-7" goes on to the table and gives UTF_7.
  if (upper.find("MUTF-7") != std::string::npos) return TMimeChar::UTF_7mod;
  return CharsetFromUpperName(upper);
}

// Scans in table order and returns the first word of the first matching entry. Example: UCS_4
// gives "ISO-10646-UCS-4". A charset without an entry gets the "ISO-8859-1" fallback.
std::string PreferredCharsetName(TMimeChar value) {
  for (const TIconvChar& entry : CharsetAliasTable) {
    if (entry.Charset != value) continue;
    const std::string_view list(entry.Aliases);
    return std::string(list.substr(0, list.find(' ')));
  }
  return "ISO-8859-1";
}

// These two names are chosen so that CharsetFromName maps them back. "CP-895" upper-cased contains
// "895", and "mUTF-7" upper-cased contains "MUTF-7".
std::string CharsetName(TMimeChar value) {
  if (value == TMimeChar::CP895) return "CP-895";
  if (value == TMimeChar::UTF_7mod) return "mUTF-7";
  return PreferredCharsetName(value);
}

// Code page 0 is read like 1200 (UCS_2LE). 437, 850 and 20127 fold into ISO_8859_1, in line with
// the alias table. Several numbers share one charset, for example 708 and 28596 for ISO_8859_6.
TMimeChar CharsetFromCodePage(int codePage) {
  using enum TMimeChar;
  switch (codePage) {
    case 0: case 1200: return UCS_2LE;
    case 1201: return UCS_2;
    case 12000: return UCS_4LE;
    case 12001: return UCS_4;
    case 65000: return UTF_7;
    case 65001: return UTF_8;
    case 437: case 850: case 20127: case 28591: return ISO_8859_1;
    case 28592: return ISO_8859_2;
    case 28593: return ISO_8859_3;
    case 28594: return ISO_8859_4;
    case 28595: return ISO_8859_5;
    case 28596: case 708: return ISO_8859_6;
    case 28597: return ISO_8859_7;
    case 28598: case 38598: return ISO_8859_8;
    case 28599: return ISO_8859_9;
    case 28605: return ISO_8859_15;
    case 1250: return CP1250;
    case 1251: return CP1251;
    case 1252: return CP1252;
    case 1253: return CP1253;
    case 1254: return CP1254;
    case 1255: return CP1255;
    case 1256: return CP1256;
    case 1257: return CP1257;
    case 1258: return CP1258;
    case 737: return CP737;
    case 775: return CP775;
    case 852: return CP852;
    case 855: return CP855;
    case 857: return CP857;
    case 858: return CP858;
    case 860: return CP860;
    case 861: return CP861;
    case 862: return CP862;
    case 863: return CP863;
    case 864: return CP864;
    case 865: return CP865;
    case 866: return CP866;
    case 869: return CP869;
    case 874: return CP874;
    case 895: return CP895;
    case 932: return CP932;
    case 936: return CP936;
    case 949: return CP949;
    case 950: return CP950;
    case 1361: return CP1361;
    case 10000: return MAC;
    case 10004: return MACAR;
    case 10005: return MACHEB;
    case 10006: return MACGR;
    case 10007: return MACCYR;
    case 10010: return MACRO;
    case 10017: return MACUK;
    case 10021: return MACTH;
    case 10029: return MACCE;
    case 10079: return MACICE;
    case 10081: return MACTU;
    case 10082: return MACCRO;
    case 20866: return KOI8_R;
    case 21866: return KOI8_U;
    case 20932: return JIS_X0208;
    case 20936: case 51936: return GB2312;
    case 50220: return ISO_2022_JP;
    case 50221: return ISO_2022_JP1;
    case 50222: return ISO_2022_JP2;
    case 50225: return ISO_2022_KR;
    case 50227: return ISO_2022_CN;
    case 50229: return ISO_2022_CNE;
    case 51932: return EUC_JP;
    case 51949: return EUC_KR;
    case 52936: return HZ;
    case 54936: return GB18030;
    default: return CP1252;
  }
}

// With SystemCodePage fixed at 65001 this returns UTF_8 whatever the locale.
TMimeChar SystemCharset() { return CharsetFromCodePage(SystemCodePage); }

// Each mark is U+FEFF in the unit width and byte order of its charset. Every other charset, UTF_16
// and UTF_32 included, gets an empty mark.
std::string CharsetBOM(TMimeChar value) {
  using namespace std::string_literals;
  switch (value) {
    case TMimeChar::UCS_2: return "\xFE\xFF"s;
    // The s suffix keeps the embedded zero bytes. Built from a plain C string, this mark would
    // stop at the first NUL and come out empty.
    case TMimeChar::UCS_4: return "\x00\x00\xFE\xFF"s;
    case TMimeChar::UTF_8: return "\xEF\xBB\xBF"s;
    case TMimeChar::UCS_2LE: return "\xFF\xFE"s;
    case TMimeChar::UCS_4LE: return "\xFF\xFE\x00\x00"s;
    default: return {};
  }
}

}  // namespace mime
