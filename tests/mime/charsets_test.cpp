/*
 * Tests the charset helpers: CharsetFromName (ASCII case folding plus extra rules, with ISO_8859_1
 * as the fallback), the alias table and its whole-word matching, preferred names, the Windows code
 * page mapping, byte order marks and the TMimeCharSet bit set. Several tests tie the functions
 * together. One checks that CharsetName and CharsetFromName round-trip for every value below
 * MimeCharCount. Another checks that CharsetFromAliasTable agrees with a plain first-to-last scan
 * of CharsetAliasTable. The locale test puts the saved locale back so later tests run under the
 * original setting.
 */
#include "mime/charsets.h"

#include <gtest/gtest.h>

#include <clocale>
#include <set>
#include <sstream>
#include <vector>

#include "mime/headertext.h"

namespace mime {
namespace {

// Some expected values show CharsetFromName resolving names that are not alias words, such as
// "x-whatever-8952" to CP895. Any leading or trailing blank stops the match, so the name falls
// back to ISO_8859_1.
TEST(CharsetFromName, MatchesNamesIgnoringAsciiCase) {
  const struct {
    const char* name;
    TMimeChar expected;
  } cases[] = {
      {"utf-8", TMimeChar::UTF_8},          {"Utf-8", TMimeChar::UTF_8},
      {"UTF-8", TMimeChar::UTF_8},          {"latin1", TMimeChar::ISO_8859_1},
      {"ISO_8859-1:1987", TMimeChar::ISO_8859_1}, {"us-ascii", TMimeChar::ISO_8859_1},
      {"437", TMimeChar::ISO_8859_1},       {"850", TMimeChar::ISO_8859_1},
      {"windows-1250", TMimeChar::CP1250},  {"ks_c_5601-1987", TMimeChar::ISO_IR_149},
      {"gbk", TMimeChar::CP936},            {"x-kamenicky", TMimeChar::CP895},
      {"cp895", TMimeChar::CP895},          {"x-whatever-8952", TMimeChar::CP895},
      {"CP-895", TMimeChar::CP895},         {"x-mutf-7", TMimeChar::UTF_7mod},
      {"mUTF-7", TMimeChar::UTF_7mod},      {"UTF-7", TMimeChar::UTF_7},
      {"UCS-4LE", TMimeChar::UCS_4LE},      {"UTF-32LE", TMimeChar::UTF_32LE},
      {"utf-16be", TMimeChar::UTF_16},      {"iso-8859-8-i", TMimeChar::ISO_8859_8},
      {"koi8-r", TMimeChar::KOI8_R},        {"big5-hkscs", TMimeChar::BIG5_HKSCS},
      // Unknown, empty and blank-padded names fall back to Latin-1.
      {"x-unknown", TMimeChar::ISO_8859_1}, {"", TMimeChar::ISO_8859_1},
      {"UTF-8 ", TMimeChar::ISO_8859_1},    {" UTF-8", TMimeChar::ISO_8859_1},
  };
  for (const auto& c : cases) EXPECT_EQ(CharsetFromName(c.name), c.expected) << '"' << c.name << '"';
}

TEST(CharsetFromName, OnlyAsciiLettersAreUpperCased) {
  // "\xC3\xA9" must not be folded into anything that matches.
  EXPECT_EQ(CharsetFromName("utf-8\xC3\xA9"), TMimeChar::ISO_8859_1);
  // CharsetFromAliasTable looks only in the table. "cp895", which CharsetFromName resolves,
  // therefore falls back to ISO_8859_1 here, while "cp1252" is found.
  EXPECT_EQ(CharsetFromAliasTable("cp1252"), TMimeChar::CP1252);
  EXPECT_EQ(CharsetFromAliasTable("cp895"), TMimeChar::ISO_8859_1);  // table lookup only
}

// A name matches a single blank-separated word or a run of adjacent words of the list, and the
// case must be exact. Partial words such as "ATIN1" or "P819 L" fail, and an empty name or an
// empty list never matches.
TEST(AliasListHasName, MatchesWholeWordsOnly) {
  const std::string list = "ISO-8859-1 CP819 L1 LATIN1";
  EXPECT_TRUE(AliasListHasName("ISO-8859-1", list));
  EXPECT_TRUE(AliasListHasName("L1", list));
  EXPECT_TRUE(AliasListHasName("LATIN1", list));
  EXPECT_TRUE(AliasListHasName("CP819 L1", list));
  EXPECT_TRUE(AliasListHasName(list, list));
  EXPECT_TRUE(AliasListHasName("UTF-8", "UTF-8"));
  EXPECT_FALSE(AliasListHasName("", list));
  EXPECT_FALSE(AliasListHasName("ISO", list));
  EXPECT_FALSE(AliasListHasName("ATIN1", list));
  EXPECT_FALSE(AliasListHasName("latin1", list));  // exact case
  EXPECT_FALSE(AliasListHasName("P819 L", list));
  EXPECT_FALSE(AliasListHasName("X", ""));
}

// Each alias word may appear in only one entry, otherwise the lookup result would depend on the
// table order. The second loop checks that the name CharsetName gives for each value maps back to
// that value.
TEST(CharsetAliasTable, EveryAliasWordIsInOneEntryAndNamesRoundTrip) {
  std::set<std::string> seen;
  for (const TIconvChar& entry : CharsetAliasTable) {
    std::istringstream words(entry.Aliases);
    for (std::string w; words >> w;) {
      EXPECT_TRUE(seen.insert(w).second) << w;
      EXPECT_EQ(CharsetFromAliasTable(w), entry.Charset) << w;
    }
  }
  for (int i = 0; i < MimeCharCount; ++i) {
    const auto c = static_cast<TMimeChar>(i);
    EXPECT_EQ(CharsetFromName(CharsetName(c)), c) << CharsetName(c);
  }
}

// The lookup must give what a scan of the table from its first entry gives,
// also for names that hold blanks (a run of words of one list).
TEST(CharsetFromAliasTable, GivesWhatAScanOfTheTableGives) {
  // This is the reference lookup. It upper-cases the name, returns the charset of the first entry
  // whose list holds it, and otherwise returns ISO_8859_1.
  const auto scan = [](const std::string& name) {
    for (const TIconvChar& entry : CharsetAliasTable)
      if (AliasListHasName(UpperCaseAscii(name), entry.Aliases)) return entry.Charset;
    return TMimeChar::ISO_8859_1;
  };
  // The names probe the edges: lone blanks, whole lists with padding or a trailing word,
  // lower-cased words, words with an extra letter, words missing their first letter, and pairs of
  // adjacent words.
  std::vector<std::string> names = {"", " ", "  ", "X", "ISO", "CP819  IBM819", "UTF-16BE UTF-16LE"};
  for (const TIconvChar& entry : CharsetAliasTable) {
    const std::string list = entry.Aliases;
    names.insert(names.end(), {list, list + " ", " " + list, list + " X"});
    std::istringstream in(list);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    for (std::size_t i = 0; i < words.size(); ++i) {
      names.insert(names.end(), {LowerCaseAscii(words[i]), words[i] + "X", words[i].substr(1)});
      if (i + 1 < words.size()) names.push_back(words[i] + " " + words[i + 1]);
    }
  }
  for (const std::string& name : names) EXPECT_EQ(CharsetFromAliasTable(name), scan(name)) << '"' << name << '"';
  EXPECT_EQ(CharsetFromAliasTable("windows-1250 cp1250"), TMimeChar::CP1250);
  EXPECT_EQ(CharsetFromAliasTable("UNICODE-1-1 CSUNICODE11"), TMimeChar::ISO_8859_1);  // not adjacent
  // The input is upper-cased before matching, so these lower-case adjacent words find their entry.
  EXPECT_EQ(CharsetFromAliasTable("unicodebig csunicode11"), TMimeChar::UCS_2);
}

// PreferredCharsetName falls back to "ISO-8859-1" for CP895, even though CharsetName gives
// "CP-895".
TEST(CharsetName, GivesThePreferredName) {
  EXPECT_EQ(CharsetName(TMimeChar::UTF_7mod), "mUTF-7");
  EXPECT_EQ(CharsetName(TMimeChar::CP895), "CP-895");
  EXPECT_EQ(CharsetName(TMimeChar::UCS_2), "ISO-10646-UCS-2");
  EXPECT_EQ(CharsetName(TMimeChar::UCS_4), "ISO-10646-UCS-4");
  EXPECT_EQ(CharsetName(TMimeChar::CP1252), "WINDOWS-1252");
  EXPECT_EQ(CharsetName(TMimeChar::ISO_8859_1), "ISO-8859-1");
  EXPECT_EQ(CharsetName(TMimeChar::UCS_4LE), "UCS-4LE");
  EXPECT_EQ(CharsetName(TMimeChar::UTF_32LE), "UTF-32LE");
  EXPECT_EQ(CharsetName(TMimeChar::UTF_16), "UTF-16");
  EXPECT_EQ(CharsetName(TMimeChar::CP1125), "CP1125");
  EXPECT_EQ(PreferredCharsetName(TMimeChar::CP895), "ISO-8859-1");  // no entry
}

// Pages 0 and 1200 both give UCS_2LE. Unlisted pages, including 99999, -1 and 28603, give CP1252.
TEST(CharsetFromCodePage, MapsListedPagesAndDefaultsToCp1252) {
  const struct {
    int page;
    TMimeChar expected;
  } cases[] = {
      {0, TMimeChar::UCS_2LE},       {1200, TMimeChar::UCS_2LE},    {1201, TMimeChar::UCS_2},
      {12000, TMimeChar::UCS_4LE},   {12001, TMimeChar::UCS_4},     {65000, TMimeChar::UTF_7},
      {65001, TMimeChar::UTF_8},     {20127, TMimeChar::ISO_8859_1}, {28592, TMimeChar::ISO_8859_2},
      {28599, TMimeChar::ISO_8859_9}, {708, TMimeChar::ISO_8859_6}, {38598, TMimeChar::ISO_8859_8},
      {28605, TMimeChar::ISO_8859_15}, {1250, TMimeChar::CP1250},  {1258, TMimeChar::CP1258},
      {852, TMimeChar::CP852},       {869, TMimeChar::CP869},       {874, TMimeChar::CP874},
      {895, TMimeChar::CP895},       {1361, TMimeChar::CP1361},     {10000, TMimeChar::MAC},
      {10029, TMimeChar::MACCE},     {10082, TMimeChar::MACCRO},    {20866, TMimeChar::KOI8_R},
      {21866, TMimeChar::KOI8_U},    {20932, TMimeChar::JIS_X0208}, {51936, TMimeChar::GB2312},
      {50222, TMimeChar::ISO_2022_JP2}, {50229, TMimeChar::ISO_2022_CNE}, {52936, TMimeChar::HZ},
      {54936, TMimeChar::GB18030},   {1252, TMimeChar::CP1252},     {99999, TMimeChar::CP1252},
      {-1, TMimeChar::CP1252},       {28603, TMimeChar::CP1252},
  };
  for (const auto& c : cases) EXPECT_EQ(CharsetFromCodePage(c.page), c.expected) << c.page;
}

TEST(SystemCharset, IsUtf8WhateverTheLocale) {
  // The old locale name is copied into a std::string, because the pointer setlocale returns may be
  // overwritten by the next setlocale call.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(SystemCharset(), TMimeChar::UTF_8);
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(CharsetBOM, GivesTheMarkOfUnicodeForms) {
  using namespace std::string_literals;
  // The s suffix keeps embedded zero bytes in the expected marks, which a plain char pointer would
  // cut off at the first zero. UTF_16, UTF_7 and ISO_8859_1 have no mark and yield an empty
  // string.
  EXPECT_EQ(CharsetBOM(TMimeChar::UCS_2), "\xFE\xFF"s);
  EXPECT_EQ(CharsetBOM(TMimeChar::UCS_4), "\x00\x00\xFE\xFF"s);
  EXPECT_EQ(CharsetBOM(TMimeChar::UTF_8), "\xEF\xBB\xBF"s);
  EXPECT_EQ(CharsetBOM(TMimeChar::UCS_2LE), "\xFF\xFE"s);
  EXPECT_EQ(CharsetBOM(TMimeChar::UCS_4LE), "\xFF\xFE\x00\x00"s);
  EXPECT_EQ(CharsetBOM(TMimeChar::UTF_16), "");
  EXPECT_EQ(CharsetBOM(TMimeChar::UTF_7), "");
  EXPECT_EQ(CharsetBOM(TMimeChar::ISO_8859_1), "");
}

// The set can be built from a list, changed with Exclude, or made with Range over enum positions.
// Here CP1254 lies within CP1250..CP1258 and KOI8_R does not, and a default-built set is empty.
TEST(TMimeCharSet, HoldsOneBitPerPosition) {
  TMimeCharSet s{TMimeChar::ISO_8859_1, TMimeChar::CP1125};
  EXPECT_TRUE(s.Contains(TMimeChar::ISO_8859_1));
  EXPECT_TRUE(s.Contains(TMimeChar::CP1125));
  EXPECT_FALSE(s.Contains(TMimeChar::UTF_8));
  s.Exclude(TMimeChar::CP1125);
  EXPECT_FALSE(s.Contains(TMimeChar::CP1125));
  const TMimeCharSet range = TMimeCharSet::Range(TMimeChar::CP1250, TMimeChar::CP1258);
  EXPECT_TRUE(range.Contains(TMimeChar::CP1254));
  EXPECT_FALSE(range.Contains(TMimeChar::KOI8_R));
  EXPECT_TRUE(TMimeCharSet{}.Empty());
}

}  // namespace
}  // namespace mime
