#include "mime/coderheader.h"

#include <gtest/gtest.h>

using namespace mime;

namespace {

std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

}  // namespace

TEST(ExpandEncodedWords, DecodesRecognisedWordsWithoutConversion) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"=?ISO-8859-1?Q?Caf=E9?=.pdf", "Caf\xE9.pdf"},
        {"=?ISO-8859-1?Q?a_b?=", "a b"},
        {"=?iso-8859-1?b?QUJD?=", "ABC"},
        {"=?ISO-8859-1?X?QUJD?=", "ABC"},         // any letter but Q means base64
        {"=?ISO-8859-1??QUJD?=", "ABC"},          // empty encoding part too
        {"=?ISO-8859-1?B?QUJDRA?=", "ABC"},       // incomplete last group dropped
        {"=?ISO-8859-1?Q?" "?=", ""},
        {"=?ISO-8859-1?Q?a=4?=", "a=4"},          // "=" with one character left stays
        {"=?ISO-8859-1?Q?=e9=4\x01?=", "\xE9\x04"},  // lower-case hex; a trailing control byte is trimmed
        {"=?windows-1252?q?x?=", "x"},
        {"=?KOI8-R?Q?=C1?=", "\xC1"},
        {"x=?ISO-8859-1?Q?a?=y", "xay"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandEncodedWords(c.in), c.out) << c.in;
}

TEST(ExpandEncodedWords, WhiteSpaceBetweenDecodedWordsGoes) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=", "ab"},
        {"=?ISO-8859-1?Q?a?=\r\n\t=?ISO-8859-1?Q?b?=", "ab"},
        {"=?ISO-8859-1?Q?a?= x =?ISO-8859-1?Q?b?=", "a x b"},
        {"=?ISO-8859-1?Q?a?==?ISO-8859-1?Q?b?=", "ab"},
        {"=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?= =?ISO-8859-1?Q?c?=", "abc"},
        // after a word that stays encoded the blank is kept
        {"=?ISO-8859-1?Q?a b?= =?ISO-8859-1?Q?c?=", "=?ISO-8859-1?Q?a b?= c"},
        {"a =?ISO-8859-1?Q?b?=", "a b"},  // text before the first word is kept
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandEncodedWords(c.in), c.out) << c.in;
}

TEST(ExpandEncodedWords, UnrecognisedOrBrokenWordsStay) {
    const std::string unchanged[] = {
        "=?UTF-8?Q?a?=",
        "=?ISO-8859-1?Q?a b?=",
        "=?ISO-8859-1?Q?ab",
        "=?ISO-8859-1 ?Q?a?=",
        "=?ISO-8859-1?Q",
        "=?ISO",
        "plain name.txt",
        "",
    };
    for (const auto& s : unchanged) EXPECT_EQ(ExpandEncodedWords(s), s) << s;
}

TEST(ExpandEncodedWords, PrefixesAreSearchedOneAfterTheOther) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"=?WINDOWS-1252?Q?a?= =?ISO-8859-1?Q?b?=", "=?WINDOWS-1252?Q?a?= b"},
        {"=?WINDOWS-1252?Q?a?= =?KOI8-R?Q?b?=", "ab"},
        {"=?KOI8-R?Q?b?= =?WINDOWS-1252?Q?a?=", "=?KOI8-R?Q?b?= a"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandEncodedWords(c.in), c.out) << c.in;
}

TEST(ExpandEncodedWords, BadHexPairStaysAndTheRestExpands) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"=?ISO-8859-1?Q?=4G?=", "=4G"},
        {"=?ISO-8859-1?Q?a=4Gb=41_?= =?ISO-8859-1?Q?c?=", "a=4GbA c"},
        {"=?ISO-8859-1?Q?=_A?=", "=_A"},   // the whole escape stands, "_" is not turned into a blank
        {"=?ISO-8859-1?Q?=\x01" "4?=", "=\x01" "4"},  // a control byte first is no number
        {"=?ISO-8859-1?Q?=\x01\x02?=", "=\x01\x02"},    // nothing left after trimming
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_NO_THROW(out = ExpandEncodedWords(c.in)) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(ExpandEncodedWords, RemovesEveryNul) {
    EXPECT_EQ(ExpandEncodedWords(std::string("a\0b", 3)), "ab");
    EXPECT_EQ(ExpandEncodedWords("=?ISO-8859-1?Q?x=00y?="), "xy");
    EXPECT_EQ(ExpandEncodedWords("=?ISO-8859-1?B?AEEA?="), "A");
}

TEST(ExpandEncodedWords, Iso2022JpBecomesShiftJis) {
    EXPECT_EQ(ExpandEncodedWords("=?ISO-2022-JP?B?GyRCJCIbKEI=?="), Bytes({0x82, 0xA0}));
    EXPECT_EQ(ExpandEncodedWords("=?iso-2022-jp?B?GyRCJCIbKEI=?=.txt"), Bytes({0x82, 0xA0}) + ".txt");
    // other charsets keep their bytes
    EXPECT_EQ(ExpandEncodedWords("=?ISO-2022-KR?B?GyRCJCIbKEI=?="), Bytes({27, '$', 'B', 0x24, 0x22, 27, '(', 'B'}));
}

TEST(ExpandEncodedWords, EmptyDecodingSkipsOneCharacterBeforeTheNextSearch) {
    // The search resumes one character after the start of the expanded word, which after
    // an empty word is inside the adjacent next word, so that word stays encoded.
    EXPECT_EQ(ExpandEncodedWords("=?ISO-8859-1?Q?" "?==?ISO-8859-1?Q?a?="), "=?ISO-8859-1?Q?a?=");
    EXPECT_EQ(ExpandEncodedWords("=?ISO-8859-1?Q?" "?= =?ISO-8859-1?Q?a?="), "a");
}

TEST(ExpandEncodedWords, LongTextOfManyWordsStaysFast) {
    std::string in, out;
    for (int i = 0; i < 20000; ++i) {
        in += "=?ISO-8859-1?Q?ab?= ";
        out += "ab";
    }
    in += "=?ISO";
    out += " =?ISO";
    EXPECT_EQ(ExpandEncodedWords(in), out);
    std::string broken(200000, 'x');
    for (size_t i = 0; i + 5 < broken.size(); i += 6) broken.replace(i, 5, "=?ISO");
    EXPECT_EQ(ExpandEncodedWords(broken), broken);
}

TEST(Jis7ToShiftJis, ConvertsPairsAndHandlesEscapes) {
    const std::string esc = "\x1B";
    const struct {
        std::string in, out;
    } cases[] = {
        {esc + "$B" + Bytes({0x30, 0x21, 0x21, 0x21, 0x21, 0x60, 0x5F, 0x21}),
         Bytes({0x88, 0x9F, 0x81, 0x40, 0x81, 0x80, 0xE0, 0x40})},
        {"ab" + esc + "$B" + Bytes({0x24, 0x22}) + esc + "(Bcd", "ab" + Bytes({0x82, 0xA0}) + "cd"},
        {"a" + esc + "(Jb", "ab"},            // unknown escape: dropped, mode unchanged
        {esc + "$Ba", ""},                    // half a pair is dropped
        {"ab" + esc, "ab"},                   // final ESC dropped alone
        {"ab" + esc + "c", "abc"},            // ESC with one byte after it
        {esc + "$B" + Bytes({0x24}) + esc, Bytes({0x82, 0x99})},  // ESC as second byte of a pair
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Jis7ToShiftJis(c.in), c.out);
}
