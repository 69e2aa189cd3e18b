#include "mime/codecs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

using namespace mime;
using namespace std::string_literals;

namespace {
struct Case {
    std::string input, expected;
};

std::string AllBytes() {
    std::string s;
    for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
    return s;
}
}  // namespace

TEST(CodecTables, AlphabetsAndSetsHaveTheirDefinedContent) {
    EXPECT_EQ(Base64Alphabet.size(), 65u);
    EXPECT_EQ(ModifiedBase64Alphabet.size(), 65u);
    ASSERT_EQ(UUAlphabet.size(), 64u);
    ASSERT_EQ(XXAlphabet.size(), 64u);
    for (std::size_t v = 1; v < 64; ++v) EXPECT_EQ(static_cast<std::size_t>(UUAlphabet[v]), v + 32);
    EXPECT_EQ(UUAlphabet[0], '`');
    EXPECT_EQ(XXAlphabet.find('t'), 57u);

    EXPECT_EQ(NonAsciiChars.Count(), 161u);
    EXPECT_TRUE(NonAsciiChars.Contains('\r') && NonAsciiChars.Contains('\t') && NonAsciiChars.Contains(127));
    EXPECT_FALSE(NonAsciiChars.Contains(' ') || NonAsciiChars.Contains('~'));
    EXPECT_EQ(HeaderSpecialChars.Count(), 16u);
    EXPECT_TRUE(HeaderSpecialChars.Contains('_') && HeaderSpecialChars.Contains('?'));

    EXPECT_EQ(Base64ValueTable['A' - 33], 0);
    EXPECT_EQ(Base64ValueTable['/' - 33], 63);
    EXPECT_EQ(Base64ValueTable['=' - 33], 64);
    EXPECT_EQ(Base64ValueTable[127 - 33], 64);
}

TEST(QuotedPrintable, DecodesAsPythonDoesAndKeepsMalformedEscapes) {
    // Each gives what Python's quopri.decodestring (the email package's
    // decoder) gives.
    const Case asPython[] = {
        {"a=3Db", "a=b"},
        {"a=3db", "a=b"},
        {"a=\r\nb", "ab"},
        {"a=\nb", "ab"},
        {"a=\n\rb", "a\rb"},       // the CR after a soft break is text
        {"a=\r\n\r\nb", "a\r\nb"},  // one soft break, then a hard one
        {"a=zz", "a=zz"},
        {"a=4z", "a=4z"},
        {"ab=g", "ab=g"},           // too short for a pair: kept as written
        {"abc=4", "abc=4"},
        {"abc=", "abc"},            // a soft break at the very end
        {"a=\r", "a"},
        {"a==", "a="},
        {"a= \r\nb", "a= \r\nb"},
        {"=E9t=E9", "\xe9t\xe9"},
        {"", ""},
        {"no escapes at all\r\n", "no escapes at all\r\n"},
    };
    for (const auto& c : asPython) EXPECT_EQ(DecodeQuotedPrintable(c.input), c.expected) << c.input;

    // Where Python loses bytes, nothing is lost here.
    const Case keptHere[] = {
        {"a=\rb", "ab"},            // Python drops all after a lone CR up to the next LF: "a"
        {"a=\rxy\nb", "axy\nb"},    // Python: "ab"
        {"==41", "=A"},              // Python reads "==" as one "=": "=41"
    };
    for (const auto& c : keptHere) EXPECT_EQ(DecodeQuotedPrintable(c.input), c.expected) << c.input;
    EXPECT_EQ(DecodeEscapedText("a%41%zz%4%", '%'), "aA%zz%4");
}

TEST(QuotedPrintable, EncodesTextAndHeaderSets) {
    EXPECT_EQ(EncodeQuotedPrintableText("a=b\t x\r\n"), "a=3Db=09 x=0D=0A");
    EXPECT_EQ(EncodeQuotedPrintableText("\x7f\xe9"), "=7F=E9");
    EXPECT_EQ(EncodeQuotedPrintableText("plain text_?"), "plain text_?");
    EXPECT_EQ(EncodeQuotedPrintableHeader("a_b?"), "a=5Fb=3F");
    EXPECT_EQ(EncodeQuotedPrintableHeader("x y\"\xff"), "x y=22=FF");
    EXPECT_EQ(EncodeEscapedText("a%b", '%', TByteSet{'%'}), "a%25b");
}

TEST(QuotedPrintable, EncodedBytesDecodeBackUnchanged) {
    const std::string all = AllBytes();
    EXPECT_EQ(DecodeQuotedPrintable(EncodeQuotedPrintableText(all)), all);
    EXPECT_EQ(DecodeQuotedPrintable(EncodeQuotedPrintableHeader(all)), all);

    // Long enough that escapes and soft breaks straddle the decoder's internal blocks.
    std::string data;
    for (int i = 0; i < 300; ++i) data += all;
    const std::string flat = EncodeQuotedPrintableText(data);
    for (std::size_t width : {75u, 74u, 73u}) {
        // Soft breaks go between escapes, as an encoder places them.
        std::string safe;
        std::size_t lineLength = 0;
        for (std::size_t i = 0; i < flat.size();) {
            const std::size_t len = flat[i] == '=' ? 3 : 1;
            if (lineLength + len > width) {
                safe += "=\r\n";
                lineLength = 0;
            }
            safe.append(flat, i, len);
            lineLength += len;
            i += len;
        }
        EXPECT_EQ(DecodeQuotedPrintable(safe), data) << width;
    }
}

TEST(Base64, DecodesLenientlySkippingNonDigits) {
    const Case cases[] = {
        {"QUJD", "ABC"},
        {"QUI=", "AB"},
        {"QQ==", "A"},
        {"QUJ", "AB"},
        {"Q", ""},
        {"QU JD\r\n", "ABC"},
        // The pad ends the data: two padded texts give the first one, never
        // bytes read out of step (Python's email package reads it so too).
        {"aGVsbG8=\r\nd29ybGQ=\r\n", "hello"},
        {"QQ==QQ==", "A"},
        {"QQ=QUJD", "A"},
        {"QUI=QUJD", "AB"},
        {"Q=QUJD", ""},        // one digit makes no byte
        {"QUJD=QUJD", "ABCABC"},  // a pad between whole groups is skipped
        {"QUJD\r\n==\r\nQUJD", "ABCABC"},
        {"QU\x80\xffJD", "ABC"},
        {"Q\x7fU\x01J D", "ABC"},
        {"", ""},
        {"////", "\xff\xff\xff"},
        {",,,,", ""},  // "," is no digit of the standard alphabet
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeBase64(c.input), c.expected) << c.input;
}

TEST(Base64, DecodesLongLinesAcrossLineBreaks) {
    std::string data;
    for (int i = 0; i < 100000; ++i) data.push_back(static_cast<char>(i * 7 + (i >> 3)));
    const std::string flat = EncodeBase64(data);
    std::string wrapped;
    for (std::size_t i = 0; i < flat.size(); i += 76) wrapped += flat.substr(i, 76) + "\r\n";
    EXPECT_EQ(DecodeBase64(wrapped), data);
    // A line break inside a group must not lose the group.
    std::string odd;
    for (std::size_t i = 0; i < flat.size(); i += 7) odd += flat.substr(i, 7) + "\n";
    EXPECT_EQ(DecodeBase64(odd), data);
}

// The lenient rule one byte at a time, as the decoder worked before it read
// whole groups and blocks of digits: the reference for its fast paths.
std::string DecodeByteByByte(std::string_view text, const TValueTable& values) {
    std::string out;
    std::uint32_t acc = 0;
    int pending = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const unsigned v = c >= 33 && c <= 127 ? values[c - 33] : 64;
        if (v > 63 && c == '=' && pending > 0) break;  // the pad ends a group's data
        if (v > 63) continue;
        acc = (acc << 6) | v;
        if (++pending == 4) {
            out += {static_cast<char>(acc >> 16), static_cast<char>(acc >> 8), static_cast<char>(acc)};
            acc = 0;
            pending = 0;
        }
    }
    if (pending == 3) out += {static_cast<char>(acc >> 10), static_cast<char>(acc >> 2)};
    if (pending == 2) out += static_cast<char>(acc >> 4);
    return out;
}

TEST(Base64, FastPathsDecodeAsTheByteByByteRuleDoes) {
    // The standard table (block decoder where the processor has one) and a
    // table of its own (group decoder only).
    TValueTable modified = Base64ValueTable;
    modified['/' - 33] = 64;
    modified[',' - 33] = 63;
    const auto check = [&](const std::string& text) {
        ASSERT_EQ(DecodeBase64(text), DecodeByteByByte(text, Base64ValueTable)) << ::testing::PrintToString(text);
        ASSERT_EQ(DecodeByValueTable(text, modified), DecodeByteByByte(text, modified))
            << ::testing::PrintToString(text);
    };
    const std::string digits(Base64Alphabet.substr(0, 64));
    std::mt19937 random(19);
    const auto digit = [&] { return digits[random() % 64]; };

    // Every byte value at every place of two blocks of digits, after 0-3 digits.
    for (int lead = 0; lead < 4; ++lead) {
        std::string text;
        for (int k = 0; k < 64 + lead; ++k) text += digit();
        for (std::size_t at = 0; at < text.size(); ++at) {
            for (int b = 0; b < 256; ++b) {
                std::string changed = text;
                changed[at] = static_cast<char>(b);
                check(changed);
            }
        }
    }

    // Runs of digits of any length between line ends, pads, blanks and other
    // bytes; every tenth text is long enough to cross the decoder's blocks.
    const std::string others[] = {"\r\n", "\n", "\r", "=", "==", " ", "\t", "\x80", "\xff", "\x00"s, "-", ",", "/+"};
    for (int n = 0; n < 2000; ++n) {
        std::string text;
        const std::size_t size = n % 10 == 0 ? 20000 + random() % 30000 : random() % 400;
        const unsigned runs = 1 + random() % 100;
        while (text.size() < size) {
            for (unsigned k = random() % runs; k > 0; --k) text += digit();
            if (random() % 8 == 0) text += static_cast<char>(random());
            else text += others[random() % std::size(others)];
        }
        check(text);
    }
}

TEST(Base64, DecodeByValueTableUsesTheGivenTable) {
    TValueTable reversed = Base64ValueTable;
    reversed['A' - 33] = 63;
    reversed['/' - 33] = 0;
    EXPECT_EQ(DecodeByValueTable("AAAA", reversed), "\xff\xff\xff");
    EXPECT_EQ(DecodeByValueTable("QUJD", Base64ValueTable), "ABC");
    TValueTable none{};
    none.fill(64);
    EXPECT_EQ(DecodeByValueTable("QUJD", none), "");
}

TEST(Base64, EncodesWithPadsOnlyInSixtyFiveCharacterAlphabets) {
    const Case cases[] = {
        {"", ""}, {"A", "QQ=="}, {"AB", "QUI="}, {"ABC", "QUJD"}, {"\xff\xff\xff", "////"},
    };
    for (const auto& c : cases) EXPECT_EQ(EncodeBase64(c.input), c.expected) << c.input;
    EXPECT_EQ(EncodeModifiedBase64("\xff\xff\xff"), ",,,,");
    EXPECT_EQ(EncodeModifiedBase64("A"), "QQ==");
    EXPECT_EQ(EncodeByAlphabet("A", Base64Alphabet.substr(0, 64)), "QQ");  // no pad character
    EXPECT_EQ(EncodeByAlphabet("\x04"s, "AB"), "BA");  // values past a short alphabet write nothing
    EXPECT_EQ(EncodeByAlphabet("\xff"s, "AB"), "");

    const std::string all = AllBytes();
    EXPECT_EQ(DecodeBase64(EncodeBase64(all)), all);
    EXPECT_EQ(DecodeModifiedBase64(EncodeModifiedBase64(all)), all);
}

TEST(ModifiedBase64, ReadsUnknownCharactersAsZeroAndLetsPadEndTheGroup) {
    const Case cases[] = {
        {",,,,", "\xff\xff\xff"},
        {"QQ==", "A"},
        {"QQ==QUJD", "AABC"},
        // The next group starts after the pads, in step with the digits.
        {"QQ=QUJD", "AABC"},
        {"QUI=QUJD", "ABABC"},
        {"Q=QUJD", "\x40" "ABC"},
        {"==QUJD", "ABC"},
        {"Q", "\x40"},
        {"QU", "A"},
        {"QUI", "AB"},
        {"Q!!!", "\x40\x00\x00"s},  // "!" is no digit: value 0
        {"////", "\x00\x00\x00"s},  // "/" is no digit of this alphabet
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeModifiedBase64(c.input), c.expected) << c.input;
}

TEST(UULine, DecodesCountedDataAndIgnoresKeywordLines) {
    // 45 bytes whose zero bytes give zero digits (grave accents).
    const std::string fox = "The quick brown fox jumps over the lazy dog"s + "\0\0"s;
    ASSERT_EQ(fox.size(), 45u);
    std::string line = "M";
    {
        const std::string enc = EncodeByAlphabet(fox, UUAlphabet);
        line += enc;
    }
    ASSERT_EQ(line.size(), 61u);
    std::string blanks = line;
    for (char& c : blanks)
        if (c == '`') c = ' ';

    const Case cases[] = {
        {"#0V%T", "Cat"},
        {"#0V%Tzz", "Cat"},
        {"#0V%", "\x43\x61\x40"},
        {"!0", "\x40"},  // one byte: count "!" then two characters, the second missing
        {line, fox},
        {line + "X checksum", fox},
        {"begin 644 cat.txt", ""},
        {"  BEGIN", ""},
        {"end", ""},
        {"table", ""},
        {"", ""},
        {"   ", ""},
        {"`", ""},
        {"`0V%T", ""},
        {" 0V%T", ""},
        {"#", ""},
        {"~abc", ""},  // "~" is no UU digit
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeUULine(c.input), c.expected) << c.input;
    ASSERT_NE(line.find('`'), std::string::npos);
    EXPECT_EQ(DecodeUULine(blanks), fox);
}

TEST(XXLine, DecodesCountedDataAndTreatsTableAsData) {
    const std::string cat = EncodeByAlphabet("Cat", XXAlphabet);
    EXPECT_EQ("1" + cat, "1Eq3o");
    const Case cases[] = {
        {"1Eq3o", "Cat"},
        {"1Eq3oXYZ", "Cat"},
        {"begin 644 cat.txt", ""},
        {"end", ""},
        {"", ""},
        {"+Eq3o", ""},  // count 0
        {"!Eq3o", ""},  // "!" is no XX digit
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeXXLine(c.input), c.expected) << c.input;
    // "t" is the digit of value 57: a "table" line carries 57 bytes of data.
    const std::string table = DecodeXXLine("table");
    EXPECT_EQ(table.size(), 57u);
    EXPECT_EQ(table.substr(0, 3), DecodeByAlphabet("able", XXAlphabet));
}

TEST(Decoders, ArbitraryBytesNeverGrowTheOutput) {
    std::string junk;
    for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 131) ^ (i >> 2)));
    EXPECT_LE(DecodeQuotedPrintable(junk).size(), junk.size());
    EXPECT_LE(DecodeBase64(junk).size(), junk.size());
    EXPECT_LE(DecodeModifiedBase64(junk).size(), junk.size());
    EXPECT_LE(DecodeUULine(junk).size(), 63u);
    EXPECT_LE(DecodeXXLine(junk).size(), 63u);
}
