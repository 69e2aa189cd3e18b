#include "mime/charsetconv.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <random>

#include "mime/iconvbinding.h"

namespace mime {
namespace {

using namespace std::string_literals;
using C = TMimeChar;

// Each conversion test runs with iconv, with the library missing and with
// iconv disabled; the last two use the own coders for both halves.
enum class Mode { Iconv, Missing, Disabled };

class ConversionTest : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    SetIconvLibraryHidden(GetParam() == Mode::Missing);
    DisableIconv = GetParam() == Mode::Disabled;
  }
  void TearDown() override {
    SetIconvLibraryHidden(false);
    DisableIconv = false;
  }
  bool OwnCoders() const { return GetParam() != Mode::Iconv; }
};

// Own coders only, both ways of switching iconv off.
class OwnCoderTest : public ConversionTest {};

std::string NoTranslit(const std::string& text, C from, C to) {
  return ConvertCharsetTextEx(text, from, to, EmptyReplacementTable, false);
}

TEST_P(ConversionTest, ConvertsBetweenCommonCharsets) {
  const struct {
    std::string text;
    C from, to;
    std::string expected;
  } cases[] = {
      {"caf\xE9", C::ISO_8859_1, C::UTF_8, "caf\xC3\xA9"},
      {"\xC3\xA9", C::UTF_8, C::CP1252, "\xE9"},
      {"\xE2\x82\xAC", C::UTF_8, C::CP1252, "\x80"},
      {"\xE2\x82\xAC", C::UTF_8, C::ISO_8859_15, "\xA4"},
      {"\xA9\xD0", C::ISO_8859_9, C::UTF_8, "\xC2\xA9\xC4\x9E"},
      {"\xCF\xF0\xE8\xE2\xE5\xF2", C::CP1251, C::UTF_8, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"\xF0\xD2\xC9", C::KOI8_R, C::CP1251, "\xCF\xF0\xE8"},
      {"\xC3\xA9", C::UTF_8, C::UCS_2, "\x00\xE9"s},
      {"\x4E\x00"s, C::UCS_2, C::UTF_8, "\xE4\xB8\x80"},
      {"\xE9\x00"s, C::UCS_2LE, C::ISO_8859_1, "\xE9"},
      {"a+AOk-b", C::UTF_7, C::UTF_8, "a\xC3\xA9" "b"},
      {"a\xC3\xA9", C::UTF_8, C::UTF_7, "a+AOk-"},
      {"a\xC3\xA9&", C::UTF_8, C::UTF_7mod, "a&AOk-&-"},
      {"", C::UTF_8, C::CP1252, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ConvertCharsetText(c.text, c.from, c.to), c.expected)
        << CharsetName(c.from) << " -> " << CharsetName(c.to) << " of " << c.text;
}

// The C library's own conversion, for texts it converts without an error.
std::string CLibraryConversion(const std::string& text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " -> " << to;
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  char* o = out.data();
  std::size_t inLeft = text.size(), outLeft = out.size();
  EXPECT_NE(iconv(cd, &in, &inLeft, &o, &outLeft), static_cast<std::size_t>(-1));
  EXPECT_EQ(inLeft, 0u);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// ISO-8859-1 (and so US-ASCII) into UTF-8 has a coder of its own in every
// mode; it gives what iconv gives, byte for byte.
TEST_P(ConversionTest, Latin1IntoUtf8GivesWhatTheCLibraryGives) {
  std::vector<std::string> texts;
  std::string all;
  for (int b = 0; b < 256; ++b) {
    texts.emplace_back(1, static_cast<char>(b));
    all += static_cast<char>(b);
  }
  texts.push_back(all);
  std::mt19937 random(8859);
  for (int n = 0; n < 400; ++n) {
    // From pure ASCII to all upper half, short and long.
    const unsigned highPerMille = n % 5 == 0 ? 0 : random() % 1001;
    std::string text(n % 25 == 1 ? 5000 + random() % 5000 : random() % 80, '\0');
    for (char& c : text)
      c = static_cast<char>(random() % 1000 < highPerMille ? 0x80 | random() : random() % 0x80);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    const std::string expected = CLibraryConversion(text, "UTF-8", "ISO-8859-1");
    ASSERT_EQ(ConvertCharsetText(text, C::ISO_8859_1, C::UTF_8), expected) << ::testing::PrintToString(text);
    ASSERT_EQ(ConvertCharsetText(std::string(text), C::ISO_8859_1, C::UTF_8), expected)
        << ::testing::PrintToString(text);
    ASSERT_EQ(NoTranslit(text, C::ISO_8859_1, C::UTF_8), expected) << ::testing::PrintToString(text);
  }
  // Replacements still apply to the intermediate units.
  EXPECT_EQ(ConvertCharsetTextWithTable("caf\xE9", C::ISO_8859_1, C::UTF_8, {0x00E9, 0x0065}), "cafe");
}

TEST_P(ConversionTest, SameCharsetReturnsTextUnchanged) {
  const std::string bytes = "\x81\xFF\xC3(\x00"s;
  EXPECT_EQ(ConvertCharsetText(bytes, C::CP1252, C::CP1252), bytes);
  EXPECT_EQ(ConvertCharsetText(bytes, C::UTF_8, C::UTF_8), bytes);
  EXPECT_EQ(ConvertCharsetText(bytes, C::SHIFT_JIS, C::SHIFT_JIS), bytes);
}

// Characters above U+FFFF travel as surrogate pairs and arrive whole.
TEST_P(ConversionTest, KeepsCharactersAboveTheBasicPlane) {
  const std::string grin = "\xF0\x9F\x98\x80";
  EXPECT_EQ(ConvertCharsetText("+2D3eAA-", C::UTF_7, C::UTF_8), grin);
  EXPECT_EQ(ConvertCharsetText("\x00\x01\xF6\x00"s, C::UCS_4, C::UTF_8), grin);
  EXPECT_EQ(ConvertCharsetText(grin, C::UTF_8, C::UCS_4), "\x00\x01\xF6\x00"s);
  EXPECT_EQ(ConvertCharsetText(ConvertCharsetText(grin, C::UTF_8, C::UCS_4), C::UCS_4, C::UTF_8), grin);
  EXPECT_EQ(ConvertCharsetText(grin, C::UTF_8, C::UCS_4LE), "\x00\xF6\x01\x00"s);
  EXPECT_EQ(ConvertCharsetText(grin, C::UTF_8, C::UTF_7), "+2D3eAA-");
  EXPECT_EQ(ConvertCharsetText("\x3D\xD8\x00\xDE"s, C::UCS_2LE, C::UTF_8), grin);
  // Without transliteration a character the target lacks is dropped whole.
  EXPECT_EQ(NoTranslit("a" + grin + "b", C::UTF_8, C::ISO_8859_1), "ab");
  EXPECT_EQ(NoTranslit("a\xE2\x82\xAC" "b", C::UTF_8, C::ISO_8859_1), "ab");
}

TEST_P(ConversionTest, KoreanStandardTextReadsAsCodePage949) {
  const C korean = CharsetFromName("ks_c_5601-1987");
  const std::string expected = OwnCoders() ? "\xC2\xB0\xC2\xA1"s : "\xEA\xB0\x80"s;  // own coders: Latin-1
  EXPECT_EQ(ConvertCharsetText("\xB0\xA1", korean, C::UTF_8), expected);
  if (!OwnCoders()) {
    EXPECT_EQ(ConvertCharsetText("\x81\x41", korean, C::UTF_8), "\xEA\xB0\x82");
  }
}

TEST_P(ConversionTest, BadByteInLongTextCostsOnlyItself) {
  std::string text;
  for (int i = 0; text.size() < 200000; ++i) text += "Zeile " + std::to_string(i) + " Gr\xC3\xBC\xC3\x9F" "e\n";
  for (std::size_t pos : {std::size_t{0}, text.find('\n', text.size() / 2) + 1, text.find('\n', text.size() - 2000) + 1}) {
    const std::string before = text.substr(0, pos), after = text.substr(pos);
    // The own coders read a stray byte as U+0000; iconv drops it.
    const std::string expected = ConvertCharsetText(before, C::UTF_8, C::CP1252) + (OwnCoders() ? "\0"s : ""s) +
                                 ConvertCharsetText(after, C::UTF_8, C::CP1252);
    const std::string result = ConvertCharsetText(before + "\xFF" + after, C::UTF_8, C::CP1252);
    EXPECT_TRUE(result == expected) << "bad byte at " << pos;
  }
}

// A base64 run that breaks off costs only itself; the text after it is read
// as plain text again.
TEST_P(ConversionTest, BrokenUtf7RunCostsOnlyItself) {
  const struct {
    std::string text;
    C from;
    std::string expected, ownCoders;  // ownCoders: when they read it otherwise
  } cases[] = {
      {"Sum: 1+1=2, see you tomorrow.", C::UTF_7, "Sum: 1=2, see you tomorrow.", ""},
      {"1+1=2 is true", C::UTF_7, "1=2 is true", ""},
      {"+AOk.+AOk", C::UTF_7, "\xC3\xA9.\xC3\xA9", ""},
      {"&AOk see&AOk-", C::UTF_7mod, "\xC3\xA9 see\xC3\xA9", ""},
      // The own coder keeps the characters of a run of one digit.
      {"Sum: 1&1=2, see you tomorrow.", C::UTF_7mod, "Sum: 1=2, see you tomorrow.", "Sum: 1&1=2, see you tomorrow."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ConvertCharsetText(c.text, c.from, C::UTF_8),
              OwnCoders() && !c.ownCoders.empty() ? c.ownCoders : c.expected)
        << c.text;
}

TEST_P(ConversionTest, ReplacementListChangesUnitsBeforeWriting) {
  const TReplacementTable list = {0x00E9, 0x0065, 0x00FC, 0x0075};  // é->e, ü->u
  EXPECT_EQ(ConvertCharsetTextWithTable("caf\xE9 \xFC" "ber", C::ISO_8859_1, C::UTF_8, list), "cafe uber");
  // A list applies even when source and target agree.
  EXPECT_EQ(ConvertCharsetTextWithTable("\xE9", C::ISO_8859_1, C::ISO_8859_1, list), "e");
  EXPECT_EQ(ConvertCharsetTextWithTable("\xE9", C::ISO_8859_1, C::ISO_8859_1, EmptyReplacementTable), "\xE9");
}

TEST_P(ConversionTest, BestCharsetForPicksTheFirstLosslessCandidate) {
  EXPECT_EQ(BestCharsetFor("plain text", C::CP1252, PreferredHeaderCharsets), C::ISO_8859_1);
  EXPECT_EQ(BestCharsetFor("\xD0\x9F\xD1\x80\xD0\xB8", C::UTF_8, PreferredHeaderCharsets), C::ISO_8859_5);
  EXPECT_EQ(BestCharsetFor("\xC5\x82", C::UTF_8, PreferredHeaderCharsets), C::ISO_8859_2);
  EXPECT_EQ(BestCharsetFor("abc", C::UTF_8, TMimeCharSet{}), C::ISO_8859_1);
  // Nothing holds all of it: the one that keeps most (é and ł in Latin-2).
  EXPECT_EQ(BestCharsetFor("\xC3\xA9\xC5\x82\xD0\x9F", C::UTF_8, {C::ISO_8859_5, C::ISO_8859_2}), C::ISO_8859_2);
  // Only the first 1024 bytes count.
  EXPECT_EQ(BestCharsetFor(std::string(1024, 'a') + "\xD0\x9F", C::UTF_8, {C::ISO_8859_1}), C::ISO_8859_1);
}

INSTANTIATE_TEST_SUITE_P(AllModes, ConversionTest, ::testing::Values(Mode::Iconv, Mode::Missing, Mode::Disabled),
                         [](const auto& info) {
                           return info.param == Mode::Iconv     ? "WithIconv"s
                                  : info.param == Mode::Missing ? "IconvMissing"s
                                                                : "IconvDisabled"s;
                         });

TEST_P(OwnCoderTest, UnmappableCharacterBecomesUnderscoreOrIsDropped) {
  EXPECT_EQ(ConvertCharsetText("a\xE2\x82\xAC" "b", C::UTF_8, C::ISO_8859_1), "a_b");
  EXPECT_EQ(ConvertCharsetText("a\xF0\x9F\x98\x80" "b", C::UTF_8, C::CP1252), "a_b");  // one "_" per pair
  EXPECT_EQ(ConvertCharsetText("\xEF\xBF\xBD", C::UTF_8, C::CP1252), "\x81");  // first byte holding U+FFFD
  EXPECT_EQ(ConvertCharsetText("\x81", C::CP1252, C::UTF_8), "\xEF\xBF\xBD");
}

TEST_P(OwnCoderTest, ByteOrderMarksAreDroppedOrSwitchTheOrder) {
  EXPECT_EQ(ConvertCharsetText("\xEF\xBB\xBF" "a\xEF\xBB\xBF" "b", C::UTF_8, C::ISO_8859_1), "ab");
  EXPECT_EQ(ConvertCharsetText("\xFF\xFE\x41\x00"s, C::UCS_2, C::ISO_8859_1), "A");
  EXPECT_EQ(ConvertCharsetText("\xFF\xFE\x41\x00"s, C::UCS_2LE, C::ISO_8859_1), "A");
  EXPECT_EQ(ConvertCharsetText("\x00\x41\x00"s, C::UCS_2, C::UTF_8), "A\x00"s);  // odd length
  EXPECT_EQ(ConvertCharsetText("\x00\x00\xFE\xFF\x00\x00\x00\x41"s, C::UCS_4, C::ISO_8859_1), "A");
}

TEST_P(OwnCoderTest, CharsetsWithoutOwnCoderPassAsLatin1) {
  EXPECT_EQ(ConvertCharsetText("\x82\xA0", C::SHIFT_JIS, C::UTF_8), "\xC2\x82\xC2\xA0");
  EXPECT_EQ(ConvertCharsetText("\x00\x41"s, C::UTF_16, C::UTF_8), "\x00\x41"s);
  EXPECT_EQ(ConvertCharsetText("\xC3\xA9", C::UTF_8, C::UTF_16), "\xE9");
}

TEST_P(OwnCoderTest, EveryTableByteRoundTripsThroughUtf8) {
  for (int i = 0; i < SingleByteTableCount; ++i) {
    const auto c = static_cast<C>(i);
    for (int b = 0x80; b <= 0xFF; ++b) {
      const std::string byte(1, static_cast<char>(b));
      const std::string utf8 = ConvertCharsetText(byte, c, C::UTF_8);
      const std::string back = ConvertCharsetText(utf8, C::UTF_8, c);
      // A value held by two bytes comes back as the lower one.
      TCodeTable table;
      SingleByteTableOf(c, table);
      int first = b;
      for (int k = 0x80; k < b && first == b; ++k)
        if (table[k - 0x80] == table[b - 0x80]) first = k;
      if (first == b) EXPECT_EQ(back, byte) << CharsetName(c) << ' ' << b;
      else EXPECT_EQ(static_cast<unsigned char>(back[0]), first) << CharsetName(c) << ' ' << b;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OwnCoders, OwnCoderTest, ::testing::Values(Mode::Missing, Mode::Disabled),
                         [](const auto& info) {
                           return info.param == Mode::Missing ? "IconvMissing"s : "IconvDisabled"s;
                         });

// iconv's conversions are kept open between calls; each call must still give
// what it gives on its own, whatever the texts before it left behind.
TEST(ConvertCharsetText, ResultDoesNotDependOnTheTextsBefore) {
  const std::vector<std::string> texts = {
      "\x1B$B$3$s",                          // ISO-2022-JP family, left in the two-byte set
      "\x1B$)C\x0E\x21",                      // ISO-2022-KR, shifted out, half a character
      "\x1B$A\x0E",                            // ISO-2022-CN
      "+ZeVnLI",                              // inside a UTF-7 run
      "&ZeVnLI",                              // inside a modified UTF-7 run
      "~{<:",                                 // HZ
      "\xFF\xFE\x41"s,                        // little-endian mark, half a unit
      "\xFF\xFE\x41\x00"s,                    // little-endian mark and a unit
      "\xFF\xFE\x00\x00\x41\x00\x00\x00"s,    // 32-bit little-endian mark
      "\xE6\x97\xA5\xE6",                      // cut inside a character
      "abcd",
      "\x00\x41\x00\x42"s,                    // no mark
      "\xE6\x97\xA5\xC3\xA9x",
  };
  const auto check = [&](C from, C to, const TReplacementTable& list, bool translit) {
    std::vector<std::string> alone;
    for (const std::string& t : texts) {
      UnloadIconvLibrary();  // nothing kept: what the text gives on its own
      alone.push_back(ConvertCharsetTextEx(t, from, to, list, translit));
    }
    // Each text after every other one: in order, then backwards.
    for (std::size_t k = 0; k < 2 * texts.size(); ++k) {
      const std::size_t i = k < texts.size() ? k : 2 * texts.size() - 1 - k;
      EXPECT_EQ(ConvertCharsetTextEx(texts[i], from, to, list, translit), alone[i])
          << CharsetName(from) << " -> " << CharsetName(to) << ", text " << i << (k < texts.size() ? "" : " (back)");
    }
  };
  const TReplacementTable list = {0x00E9, 0x0065};
  for (int i = 0; i < MimeCharCount; ++i) {
    const auto c = static_cast<C>(i);
    for (C unicode : {C::UTF_8, C::UTF_16, C::UTF_32, C::UCS_2, C::UTF_7})
      check(c, unicode, EmptyReplacementTable, true);
    check(C::UTF_8, c, EmptyReplacementTable, true);
    check(C::UTF_8, c, EmptyReplacementTable, false);
    check(C::UTF_16, c, list, true);
  }
}

// Into a Unicode form iconv converts in one call; that must give what the two
// halves give (into the intermediate form and out of it), whatever the input.
TEST(ConvertCharsetText, OneCallIntoUnicodeGivesWhatTheTwoHalvesGive) {
  const auto half = [](const std::string& text, const std::string& target, const std::string& source) {
    TIconvHandle h = IconvOpenIgnore(target, source);
    std::string out;
    IconvConvert(h, text, out);
    IconvClose(h);
    return out;
  };
  const C unicode[] = {C::UTF_8, C::UCS_2, C::UCS_2LE, C::UCS_4, C::UCS_4LE,
                       C::UTF_16, C::UTF_16LE, C::UTF_32, C::UTF_32LE};
  // Half of the texts are random bytes, half are made of bytes that mean
  // something to the stateful and wide forms.
  const std::string telling = "\x00\x01\x0E\x0F\x10\x11\x1B$()ABC+-&/=~{}\x80\xA1\xD8\xDC\xF4\xFE\xFF"s;
  std::mt19937 random(1103);
  std::uniform_int_distribution<int> byte(0, 255), length(0, 40);
  std::uniform_int_distribution<std::size_t> pick(0, telling.size() - 1);
  for (int i = 0; i < MimeCharCount; ++i) {
    const auto source = static_cast<C>(i);
    const std::string name = CharsetName(source);
    TIconvHandle probe = IconvOpen("UTF-16BE", name);
    if (probe == NoIconvHandle) continue;
    IconvClose(probe);
    for (int n = 0; n < 60; ++n) {
      std::string text(static_cast<std::size_t>(length(random)), '\0');
      for (char& ch : text) ch = n % 2 ? static_cast<char>(byte(random)) : telling[pick(random)];
      const std::string units = half(text, "UTF-16BE", name);
      for (C target : unicode) {
        if (target == source) continue;
        EXPECT_EQ(NoTranslit(text, source, target), half(units, CharsetName(target), "UTF-16BE"))
            << name << " -> " << CharsetName(target) << " of " << ::testing::PrintToString(text);
      }
    }
  }
}

TEST(SingleByteCodeTables, HoldTheAdjustedEditions) {
  TCodeTable t;
  SingleByteTableOf(C::ISO_8859_7, t);
  EXPECT_EQ(t[0xA1 - 0x80], 0x2018);
  EXPECT_EQ(t[0xA2 - 0x80], 0x2019);
  for (int b : {0xA4, 0xA5, 0xAA, 0xAE, 0xD2, 0xFF}) EXPECT_EQ(t[b - 0x80], 0xFFFD) << b;
  SingleByteTableOf(C::ISO_8859_8, t);
  EXPECT_EQ(t[0xDF - 0x80], 0x2017);
  EXPECT_EQ(t[0xFD - 0x80], 0x200E);
  EXPECT_EQ(t[0xFE - 0x80], 0x200F);
  SingleByteTableOf(C::CP895, t);
  EXPECT_EQ(t[0x80 - 0x80], 0x010C);
  EXPECT_EQ(t[0xAF - 0x80], 0x00BB);
  EXPECT_EQ(t[0xB0 - 0x80], 0x2591);  // code page 437 from here on
  EXPECT_EQ(t[0xE1 - 0x80], 0x03B2);
  EXPECT_EQ(t[0xFA - 0x80], 0x2219);
  SingleByteTableOf(C::CP1256, t);
  for (std::uint16_t v : t) EXPECT_NE(v, 0xFFFD);
  SingleByteTableOf(C::KOI8_R, t);
  EXPECT_EQ(t[0], 0x2500);
  EXPECT_EQ(t[0xBF - 0x80], 0x00A9);
  SingleByteTableOf(C::CP852, t);
  EXPECT_EQ(t[0], 0x00C7);
  EXPECT_EQ(t[0x7F], 0x00A0);
  SingleByteTableOf(C::BIG5, t);  // charsets without a table use Latin-1's
  EXPECT_EQ(t[0x69], 0x00E9);
}

// The tables agree with the C library's converters wherever it defines a byte,
// except where an older edition is kept on purpose.
TEST(SingleByteCodeTables, AgreeWithTheCLibrary) {
  for (int i = 0; i < SingleByteTableCount; ++i) {
    const auto c = static_cast<C>(i);
    if (c == C::ISO_8859_7 || c == C::CP895) continue;
    iconv_t cd = iconv_open("UTF-16BE", CharsetName(c).c_str());
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << CharsetName(c);
    for (int b = 0x80; b <= 0xFF; ++b) {
      char in = static_cast<char>(b);
      char out[4];
      char* ip = &in;
      char* op = out;
      std::size_t il = 1, ol = sizeof out;
      bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1);
      ok = iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<std::size_t>(-1) && ok && ol == 2;
      const unsigned expected = ok ? (static_cast<unsigned char>(out[0]) << 8) | static_cast<unsigned char>(out[1])
                                   : 0xFFFD;
      EXPECT_EQ(SingleByteCodeTables[i][b - 0x80], expected) << CharsetName(c) << ' ' << b;
    }
    iconv_close(cd);
  }
}

TEST(Utf8ToUcs4, TakesEveryContinuationByte) {
  EXPECT_EQ(Utf8ToUcs4("A\xC3\xA9"), "\x00\x00\x00\x41\x00\x00\x00\xE9"s);
  EXPECT_EQ(Utf8ToUcs4("\xC3\xA9\xA9"), "\x00\x00\x3A\x69"s);
  EXPECT_EQ(Utf8ToUcs4("\xC3"), "\x00\x00\x00\x03"s);
  EXPECT_EQ(Utf8ToUcs4("\x80" "A"), "\x00\x00\x00\x00\x00\x00\x00\x41"s);
  EXPECT_EQ(Utf8ToUcs4("\xF0\x9F\x98\x80"), "\x00\x01\xF6\x00"s);
  EXPECT_EQ(Utf8ToUcs4(""), "");
}

TEST(Ucs4ToUtf8, WritesEachUnitInUtf8) {
  EXPECT_EQ(Ucs4ToUtf8("\x00\x00\x00\x41\x00\x00\x00\xE9\x00\x00\x20\xAC"s), "A\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(Ucs4ToUtf8("\x00\x01\xF6\x00"s), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Ucs4ToUtf8("\x00\x00\xD8\x00"s), "\xED\xA0\x80");  // a lone surrogate by itself
  EXPECT_EQ(Ucs4ToUtf8("\x00\x00\x00"s), "\x00"s);           // a cut unit reads as 0
}

TEST(Utf7ToUcs2, DecodesRunsAndKeepsInvalidOnes) {
  const struct {
    const char* text;
    bool modified;
    std::string expected;
  } cases[] = {
      {"+AOk-", false, "\x00\xE9"s},
      {"+AOkA6Q-", false, "\x00\xE9\x00\xE9"s},
      {"+-", false, "\x00+"s},
      {"+", false, "\x00+"s},
      {"+AOk.", false, "\x00\xE9\x00."s},
      {"+AO-", false, "\x00+\x00\x41\x00O"s},
      {"+AOk=x", false, "\x00\xE9\x00=\x00x"s},
      {"\xE9", false, "\x00\xE9"s},
      {"&AOk-", true, "\x00\xE9"s},
      {"&-", true, "\x00&"s},
      {"+AOk-", true, "\x00+\x00\x41\x00O\x00k\x00-"s},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf7ToUcs2(c.text, c.modified), c.expected) << c.text;
}

TEST(Ucs2ToUtf7, EncodesRunsAndEndsEachWithDash) {
  EXPECT_EQ(Ucs2ToUtf7("\x00+"s, false), "+-");
  EXPECT_EQ(Ucs2ToUtf7("\x00\xE9"s, false), "+AOk-");
  EXPECT_EQ(Ucs2ToUtf7("\x00\xE9\x00\xE9"s, false), "+AOkA6Q-");
  EXPECT_EQ(Ucs2ToUtf7("\x00\x61\x00\xE9\x00\x62"s, false), "a+AOk-b");
  EXPECT_EQ(Ucs2ToUtf7("\x00&"s, true), "&-");
  EXPECT_EQ(Ucs2ToUtf7("\x00\xE9"s, true), "&AOk-");
  EXPECT_EQ(Ucs2ToUtf7("\xFF\xFF\xFF\xFF\xFF\xFF"s, true), "&,,,,,,,,-");
}

TEST(CodeUnits, ReadAndWriteInBothOrders) {
  const std::string text = "\x01\x02\x03\x04\x05"s;
  std::size_t i = 0;
  EXPECT_EQ(ReadCodeUnit(text, i, 2, false), (TCodeUnit{2, 1, 0, 0}));
  EXPECT_EQ(i, 2u);
  EXPECT_EQ(ReadCodeUnit(text, i, 2, true), (TCodeUnit{3, 4, 0, 0}));
  EXPECT_EQ(ReadCodeUnit(text, i, 2, true), (TCodeUnit{}));  // cut off: 0, index still advances
  EXPECT_EQ(i, 6u);
  i = 0;
  EXPECT_EQ(ReadCodeUnit(text, i, 4, false), (TCodeUnit{4, 3, 2, 1}));
  i = 0;
  EXPECT_EQ(ReadCodeUnit(text, i, 9, false), (TCodeUnit{1, 0, 0, 0}));  // wide counts as 1
  EXPECT_EQ(i, 1u);
  EXPECT_EQ(WriteCodeUnit(1, 2, 3, 4, 4, false), "\x04\x03\x02\x01");
  EXPECT_EQ(WriteCodeUnit(1, 2, 3, 4, 4, true), "\x01\x02\x03\x04");
  EXPECT_EQ(WriteCodeUnit(1, 2, 3, 4, 2, false), "\x02\x01");
  EXPECT_EQ(WriteCodeUnit(1, 2, 3, 4, 7, false), "\x01");
}

TEST(ReplaceCodeUnit, UsesTheFirstMatchingPair) {
  EXPECT_EQ(ReplaceCodeUnit(5, EmptyReplacementTable), 5);
  EXPECT_EQ(ReplaceCodeUnit(0, EmptyReplacementTable), 0);
  EXPECT_EQ(ReplaceCodeUnit(5, {5, 6, 5, 7}), 6);
  EXPECT_EQ(ReplaceCodeUnit(6, {5, 6}), 6);  // only even positions are compared
  EXPECT_EQ(ReplaceCodeUnit(7, {5, 6, 7}), 7);  // an unpaired last value replaces nothing
}

}  // namespace
}  // namespace mime
