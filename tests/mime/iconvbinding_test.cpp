#include "mime/iconvbinding.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "mime/charsets.h"

namespace mime {
namespace {

using namespace std::string_literals;

// Hides the library for the lifetime of the object.
struct HiddenIconv {
  HiddenIconv() { SetIconvLibraryHidden(true); }
  ~HiddenIconv() { SetIconvLibraryHidden(false); }
};

std::string Convert(const std::string& target, const std::string& source, const std::string& input,
                    std::size_t* taken = nullptr) {
  TIconvHandle h = IconvOpenIgnore(target, source);
  EXPECT_NE(h, NoIconvHandle) << source << " -> " << target;
  std::string out;
  const std::size_t n = IconvConvert(h, input, out);
  if (taken) *taken = n;
  EXPECT_EQ(IconvClose(h), 0);
  EXPECT_EQ(h, NoIconvHandle);
  return out;
}

// Which charsets the C library converts, and through which name when it
// knows a charset by another one. The rest go to the own coders.
TEST(IconvBinding, OpensEveryCharsetItKnowsThroughItsOwnName) {
  const std::map<TMimeChar, std::pair<std::string, std::string>> renamed = {
      {TMimeChar::UCS_2, {"UTF-16", "UTF-16BE"}},
      {TMimeChar::UCS_2LE, {"UTF-16LE", "UTF-16LE"}},
      {TMimeChar::UCS_4, {"UTF-32", "UTF-32BE"}},
      {TMimeChar::UCS_4LE, {"UTF-32LE", "UTF-32LE"}},
      {TMimeChar::UTF_7, {"UTF-7", "UTF-7"}},
      {TMimeChar::UTF_7mod, {"UTF-7-IMAP", "UTF-7-IMAP"}},
      {TMimeChar::MACCE, {"MAC-CENTRALEUROPE", "MAC-CENTRALEUROPE"}},
      {TMimeChar::MACUK, {"MACUKRAINIAN", "MACUKRAINIAN"}},
      {TMimeChar::ISO_IR_149, {"CP949", "CP949"}},
  };
  const std::set<TMimeChar> refused = {
      TMimeChar::CP895,     TMimeChar::C99,        TMimeChar::JAVA,       TMimeChar::MACICE,
      TMimeChar::MACCRO,    TMimeChar::MACRO,      TMimeChar::MACGR,      TMimeChar::MACTU,
      TMimeChar::MACHEB,    TMimeChar::MACAR,      TMimeChar::MACTH,      TMimeChar::NEXTSTEP,
      TMimeChar::MULELAO,   TMimeChar::JIS_X0201,  TMimeChar::JIS_X0208,  TMimeChar::JIS_X0212,
      TMimeChar::GB2312_80, TMimeChar::ISO_IR_165, TMimeChar::ISO_2022_JP1, TMimeChar::HZ,
      TMimeChar::CP853,
  };
  for (int i = 0; i < MimeCharCount; ++i) {
    const auto c = static_cast<TMimeChar>(i);
    const std::string name = CharsetName(c);
    const auto r = renamed.find(c);
    EXPECT_EQ(IconvSourceName(name), r != renamed.end() ? r->second.first : name) << name;
    EXPECT_EQ(IconvTargetName(name), r != renamed.end() ? r->second.second : name) << name;
    const bool opens = !refused.contains(c);
    TIconvHandle from = IconvOpenIgnore("UTF-16BE", name);
    TIconvHandle to = IconvOpenIgnore(name, "UTF-16BE");
    EXPECT_EQ(from != NoIconvHandle, opens) << name;
    EXPECT_EQ(to != NoIconvHandle, opens) << name;
    IconvClose(from);
    IconvClose(to);
  }
}

TEST(IconvBinding, MissingLibraryOpensNothingAndConvertsNothing) {
  HiddenIconv hidden;
  EXPECT_FALSE(LoadIconvLibrary());
  EXPECT_FALSE(IconvLibraryLoaded());
  EXPECT_EQ(IconvOpen("UTF-8", "ISO-8859-1"), NoIconvHandle);
  TIconvHandle h = NoIconvHandle;
  EXPECT_EQ(IconvClose(h), 0);
  EXPECT_EQ(h, NoIconvHandle);
  std::string out = "stale";
  EXPECT_EQ(IconvConvert(0, "abc", out), 0u);
  EXPECT_EQ(out, "");
}

TEST(IconvBinding, LoadsAgainAfterUnloadAndAfterBeingShown) {
  {
    HiddenIconv hidden;
    EXPECT_EQ(IconvOpen("UTF-8", "ISO-8859-1"), NoIconvHandle);
  }
  TIconvHandle h = IconvOpen("UTF-8", "ISO-8859-1");
  EXPECT_NE(h, NoIconvHandle);
  IconvClose(h);
  EXPECT_TRUE(UnloadIconvLibrary());
  EXPECT_FALSE(IconvLibraryLoaded());
  h = IconvOpen("UTF-8", "ISO-8859-1");
  EXPECT_NE(h, NoIconvHandle);
  EXPECT_TRUE(IconvLibraryLoaded());
  IconvClose(h);
}

TEST(IconvBinding, UnknownNameOpensNothing) {
  EXPECT_EQ(IconvOpen("UTF-8", "NO-SUCH-CHARSET"), NoIconvHandle);
  EXPECT_EQ(IconvOpenTranslit("NO-SUCH-CHARSET", "UTF-8"), NoIconvHandle);
}

// A conversion lent again starts where a new one would: no shift state or
// half-read character of the text before it. Conversions that settle a byte
// order are not lent again.
TEST(IconvOpenCached, LentConversionCarriesNothingFromTheTextBefore) {
  const struct {
    const char *target, *source;
    std::string first, second;
    bool kept;
  } cases[] = {
      {"UTF-8", "ISO-2022-JP", "\x1B$B$3$s", "abcd", true},       // left in the two-byte set
      {"UTF-8", "ISO-2022-KR", "\x1B$)C\x0E\x21", "abcd", true},  // shifted out, half a character
      {"UTF-8", "UTF-7", "+ZeVnLIqe", "abcd", true},              // inside a base64 run
      {"UTF-8", "UTF-7-IMAP", "&ZeVnLIqe", "abcd", true},
      {"UTF-8", "UTF-8", "\xE6\x97", "\xA5x", true},               // cut inside a character
      {"ISO-2022-JP//IGNORE", "UTF-8", "\xE6\x97\xA5", "x", true},
      {"UTF-8", "UTF-16", "\x00\x41"s, "\xFF\xFE\x41\x00"s, false},  // big-endian, then a mark
      {"UTF-8", "UTF-32", "\x00\x00\x00\x41"s, "\xFF\xFE\x00\x00\x41\x00\x00\x00"s, false},
      {"UTF-16", "UTF-8", "a", "b", false},                       // the mark is written again
  };
  UnloadIconvLibrary();
  for (const auto& c : cases) {
    const std::string expected = Convert(c.target, c.source, c.second);
    TIconvHandle h = IconvOpenCached(c.target, c.source);
    ASSERT_NE(h, NoIconvHandle) << c.source;
    std::string out;
    IconvConvert(h, c.first, out);
    const std::size_t idle = IconvCachedConversions();
    IconvRelease(h);
    EXPECT_EQ(h, NoIconvHandle);
    EXPECT_EQ(IconvCachedConversions(), idle + (c.kept ? 1 : 0)) << c.source << " -> " << c.target;
    h = IconvOpenCached(c.target, c.source);
    EXPECT_EQ(IconvCachedConversions(), idle);
    IconvConvert(h, c.second, out);
    EXPECT_EQ(out, expected) << c.source << " -> " << c.target;
    IconvRelease(h);
  }
  UnloadIconvLibrary();
}

TEST(IconvOpenCached, UnloadingOrHidingClosesEveryCachedConversion) {
  UnloadIconvLibrary();
  EXPECT_EQ(IconvCachedConversions(), 0u);
  TIconvHandle a = IconvOpenCached("UTF-8", "ISO-8859-2");
  TIconvHandle b = IconvOpenCached("UTF-8", "ISO-8859-2");  // the first is lent: a second one
  ASSERT_NE(a, NoIconvHandle);
  ASSERT_NE(b, NoIconvHandle);
  EXPECT_NE(a, b);
  EXPECT_EQ(IconvCachedConversions(), 0u);
  IconvRelease(a);
  EXPECT_EQ(IconvCachedConversions(), 1u);

  // One lent while the library goes away is closed when it comes back.
  UnloadIconvLibrary();
  EXPECT_EQ(IconvCachedConversions(), 0u);
  IconvRelease(b);
  EXPECT_EQ(IconvCachedConversions(), 0u);

  a = IconvOpenCached("UTF-8", "ISO-8859-2");
  IconvRelease(a);
  EXPECT_EQ(IconvCachedConversions(), 1u);
  {
    HiddenIconv hidden;
    EXPECT_EQ(IconvCachedConversions(), 0u);
    EXPECT_EQ(IconvOpenCached("UTF-8", "ISO-8859-2"), NoIconvHandle);
  }
  // A conversion from the plain opens goes back closed.
  a = IconvOpen("UTF-8", "ISO-8859-2");
  IconvRelease(a);
  EXPECT_EQ(IconvCachedConversions(), 0u);
}

TEST(IconvOpenCached, RefusedNamesStayRefusedAndTheCacheStaysSmall) {
  UnloadIconvLibrary();
  EXPECT_EQ(IconvOpenCached("UTF-8", "NO-SUCH-CHARSET"), NoIconvHandle);
  EXPECT_EQ(IconvOpenCached("UTF-8", "NO-SUCH-CHARSET"), NoIconvHandle);
  std::vector<TIconvHandle> lent;
  for (int i = 0; i < MimeCharCount; ++i)
    if (TIconvHandle h = IconvOpenCached("UTF-16BE", CharsetName(static_cast<TMimeChar>(i))); h != NoIconvHandle)
      lent.push_back(h);
  ASSERT_GT(lent.size(), 64u);
  for (TIconvHandle& h : lent) IconvRelease(h);
  EXPECT_GT(IconvCachedConversions(), 0u);
  EXPECT_LT(IconvCachedConversions(), 64u);
  UnloadIconvLibrary();
}

TEST(IconvConvert, EmptyInputGivesEmptyOutput) {
  std::size_t taken = 99;
  EXPECT_EQ(Convert("UTF-8", "ISO-8859-1", "", &taken), "");
  EXPECT_EQ(taken, 0u);
}

TEST(IconvConvert, OutputHasNoFixedBound) {
  // One byte becomes a mark and a 4-byte unit: eight times the input.
  std::size_t taken = 0;
  const std::string out = Convert("UCS-4BE", "ISO-8859-1", std::string(100000, 'a'), &taken);
  EXPECT_EQ(out.size(), 400000u);
  EXPECT_EQ(taken, 100000u);
  EXPECT_EQ(Convert("UTF-32", "ISO-8859-1", "A", &taken).size(), 8u);
  EXPECT_EQ(taken, 1u);
}

// A bad byte anywhere in a long text costs that byte only.
TEST(IconvConvert, BadByteCostsOnlyItself) {
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) text += "Line " + std::to_string(i) + " \xC3\xA9t\xC3\xA9 \xE2\x82\xAC\n";
  const std::string expected = Convert("UTF-16BE", "UTF-8", text);
  ASSERT_EQ(expected.size() % 2, 0u);
  for (std::size_t pos : {std::size_t{0}, text.size() / 2, text.size() - 3000, text.size()}) {
    for (const std::string& bad : {"\xFF"s, "\x80"s, "\xC3"s, "\xE2\x82"s}) {
      std::string damaged = text;
      damaged.insert(pos, bad);
      std::size_t taken = 0;
      EXPECT_EQ(Convert("UTF-16BE", "UTF-8", damaged, &taken), expected) << pos;
      EXPECT_EQ(taken, damaged.size());
    }
  }
}

// Some converters report a bad sequence only after taking it in; skipping a
// byte more would cost the good character behind it.
TEST(IconvConvert, BadSequenceTheConverterAlreadyTookCostsNothingMore) {
  const struct {
    const char* source;
    std::string input, expected;
  } cases[] = {
      {"ISO-IR-149", "\xA2\xE8\xAC\x9C\xC7\xC9", "\xEC\xB5\x9A\xED\x95\x80"},  // A2E8 is unassigned
      {"ISO-2022-CN-EXT", "\x0E" "ABC", "ABC"},                               // shift out, nothing designated
      {"ISO-2022-CN-EXT", "AB\x0E" "CD\x0E" "EF", "ABCDEF"},
  };
  for (const auto& c : cases) {
    std::size_t taken = 0;
    EXPECT_EQ(Convert("UTF-8", c.source, c.input, &taken), c.expected) << c.source;
    EXPECT_EQ(taken, c.input.size()) << c.source;
  }
}

// A base64 run that breaks off ends there: the text after it is read as
// plain text again, not as more digits of the run.
TEST(IconvConvert, BrokenUtf7RunCostsOnlyItself) {
  EXPECT_EQ(Convert("UTF-8", "UTF-7", "Sum: 1+1=2, see you tomorrow."), "Sum: 1=2, see you tomorrow.");
  EXPECT_EQ(Convert("UTF-8", "UTF-7", "1+1=2 is true"), "1=2 is true");
  EXPECT_EQ(Convert("UTF-8", "UTF-7", "+AOk\xE9+AOk-"), "\xC3\xA9\xC3\xA9");  // a byte no form allows
  EXPECT_EQ(Convert("UTF-8", "UTF-7-IMAP", "Sum: 1&1=2, see you tomorrow."), "Sum: 1=2, see you tomorrow.");
  EXPECT_EQ(Convert("UTF-8", "UTF-7-IMAP", "&AOk see&AOk-"), "\xC3\xA9 see\xC3\xA9");
  // Into a form with a byte-order mark: one mark, however many runs break.
  for (const char* marked : {"UTF-16", "UTF-32"})
    EXPECT_EQ(Convert(marked, "UTF-7", "a+1=b+2=c"), Convert(marked, "UTF-7", "a=b=c")) << marked;
}

// The C library's UCS-4 converters pass any 31-bit value; the 32-bit forms
// hold Unicode only, so a value beyond U+10FFFF costs its unit.
TEST(IconvConvert, FourByteFormsHoldOnlyUnicodeValues) {
  EXPECT_EQ(Convert("UTF-8", "UCS-4LE", "\x00\x00\x11\x00\x61\x00\x00\x00"s), "a");
  EXPECT_EQ(Convert("UTF-8", "UCS-4LE", "\x80\x00\x00\x61\x61\x00\x00\x00"s), "a");
  EXPECT_EQ(Convert("UTF-8", "UCS-4LE", "\x00\xD8\x00\x00\x61\x00\x00\x00"s), "a");
  // The UTF-8 reader takes F4 90 80 80 as U+110000; it must not be written.
  EXPECT_EQ(Convert("ISO-10646-UCS-4", "UTF-8", "\xF4\x90\x80\x80" "a"), "\x00\x00\x00\x61"s);
  EXPECT_EQ(Convert("UCS-4LE", "UTF-8", "\xF8\x88\x80\x80\x80" "a"), "\x61\x00\x00\x00"s);
}

TEST(IconvConvert, CharacterTheTargetCannotHoldCostsOnlyItself) {
  std::string units;
  for (int i = 0; i < 50000; ++i) units += "\x00\x41\x20\xAC\x00\xE9\xD8\x3D\xDE\x00"s;  // A € é 😀
  const std::string out = Convert("ISO-8859-1", "UTF-16BE", units);
  std::string expected;
  for (int i = 0; i < 50000; ++i) expected += "A\xE9";
  EXPECT_EQ(out, expected);
}

TEST(IconvConvert, ReadsUtf16AndUtf32WithoutMarkBigEndian) {
  EXPECT_EQ(Convert("UTF-8", "UTF-16", "\x00\x41\xD8\x3D\xDE\x00"s), "A\xF0\x9F\x98\x80");
  EXPECT_EQ(Convert("UTF-8", "UTF-16", "\xFF\xFE\x41\x00"s), "A");
  EXPECT_EQ(Convert("UTF-8", "UTF-16", "\xFE\xFF\x00\x41"s), "A");
  EXPECT_EQ(Convert("UTF-8", "UTF-32", "\x00\x00\x00\x41"s), "A");
  EXPECT_EQ(Convert("UTF-8", "UTF-32", "\xFF\xFE\x00\x00\x41\x00\x00\x00"s), "A");
  EXPECT_EQ(Convert("UTF-8", "ISO-10646-UCS-2", "\x00\xE9"s), "\xC3\xA9");
  EXPECT_EQ(Convert("UTF-8", "ISO-10646-UCS-4", "\x00\x00\x00\xE9"s), "\xC3\xA9");
  EXPECT_EQ(Convert("ISO-10646-UCS-2", "UTF-8", "\xC3\xA9"), "\x00\xE9"s);
}

TEST(IconvConvert, HandsOverWhatTheConverterHoldsBack) {
  // The Hebrew decoder waits for a combining point after each letter.
  EXPECT_EQ(Convert("UTF-8", "WINDOWS-1255", "\xF9"), "\xD7\xA9");
  // The Japanese encoder returns to ASCII at the end.
  EXPECT_EQ(Convert("ISO-2022-JP", "UTF-8", "\xE3\x81\x82"), "\x1B$B$\"\x1B(B");
}

TEST(IconvConvert, KoreanStandardNameReadsCodePage949) {
  // B0A1 is in EUC-KR; 8141 only in code page 949.
  EXPECT_EQ(Convert("UTF-8", "ISO-IR-149", "\xB0\xA1\x81\x41"), "\xEA\xB0\x80\xEA\xB0\x82");
}

}  // namespace
}  // namespace mime
