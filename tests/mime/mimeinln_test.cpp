/*
 * Tests the inline-word codec for header values. It decodes "=?charset?encoding?text?=" words into
 * a target charset, finds where a word ends, decides when text needs encoding, and encodes header
 * text and addresses as Q words. Decoding cases are table-driven and checked in UTF-8, except
 * where conversion into another target is the point. The round-trip test feeds EncodeHeaderText
 * output back into DecodeInlineWords.
 */
#include "mime/mimeinln.h"

#include <gtest/gtest.h>

#include <string>

#include "mime/charsetconv.h"

using namespace mime;

namespace {

struct DecodeCase {
    const char* value;
    const char* decoded;  // in UTF-8
};

// Expected outputs are UTF-8, so the single =E9 byte of an ISO-8859-1 word comes out as the two
// bytes \xC3\xA9. Only blanks lying between two words are dropped; blanks next to plain text stay,
// as in "x a - b  ".
const DecodeCase kDecodeCases[] = {
    // No complete word: unchanged, blanks and all.
    {"  Hello   world \t", "  Hello   world \t"},
    {"a =? b", "a =? b"},
    {"=?a?b?=", "=?a?b?="},
    // Charsets, letters in either case, conversion into the target.
    {"=?UTF-8?Q?Caf=C3=A9?=", "Caf\xC3\xA9"},
    {"=?ISO-8859-1?Q?Andr=E9?= Smith", "Andr\xC3\xA9 Smith"},
    {"=?utf-8?b?SGVsbG8=?=", "Hello"},
    {"=?iso-8859-2?q?B=F8e?=", "B\xC5\x99" "e"},
    // Blank text before and between words is dropped; other text stays whole.
    {"=?UTF-8?B?SGVsbG8=?= \t\r\n =?UTF-8?B?V29ybGQ=?=", "HelloWorld"},
    {"  =?UTF-8?Q?a?=", "a"},
    {"x =?UTF-8?Q?a?= - =?UTF-8?Q?b?=  ", "x a - b  "},
    // Words that are not well formed stay, and decoding goes on after them.
    {"=?UTF-8?X?abc?= =?UTF-8?Q?b?=", "=?UTF-8?X?abc?=b"},
    {"=?UTF-8?QQ?abc?= c", "=?UTF-8?QQ?abc?= c"},
    {"=?UTF-8??abc?=", "=?UTF-8??abc?="},
    // A "=?" without an end stops decoding; the rest stays, blank text included.
    {"=?UTF-8?Q?a?= x =?UTF-8?Q?b", "a x =?UTF-8?Q?b"},
    {"=?UTF-8?Q?a?=  =?UTF-8?Q?b?", "a  =?UTF-8?Q?b?"},
    // Language suffix, empty and unknown charsets (read as ISO-8859-1).
    {"=?ISO-8859-1*fr?Q?=E9t=E9?=", "\xC3\xA9t\xC3\xA9"},
    {"=??Q?=E9?=", "\xC3\xA9"},
    {"=?X-NO-SUCH-CHARSET?Q?=E9?=", "\xC3\xA9"},
    // Q details: "_" is a blank, "=5F" an underscore; a "?" not before "=" is text.
    {"=?UTF-8?Q?a_b=5Fc?=", "a b_c"},
    {"=?UTF-8?Q?what?now?=", "what?now"},
    {"=?UTF-8?Q?" "?=", ""},
};

}  // namespace

TEST(InlineWords, DecodeTableIntoUtf8) {
    for (const DecodeCase& c : kDecodeCases)
        EXPECT_EQ(DecodeInlineWords(c.value, TMimeChar::UTF_8), c.decoded) << c.value;
}

// Conversion into the target applies only to decoded words. The raw byte before the word passes
// through as it is, so the result can mix encodings.
TEST(InlineWords, DecodedTextIsConvertedToTheTarget) {
    EXPECT_EQ(DecodeInlineWords("=?UTF-8?Q?Caf=C3=A9?= au lait", TMimeChar::ISO_8859_1), "Caf\xE9 au lait");
    EXPECT_EQ(DecodeInlineWords("=?ISO-8859-2?Q?B=F8e?=", TMimeChar::CP1250), "B\xF8" "e");
    // Text outside the words is never converted.
    EXPECT_EQ(DecodeInlineWords("\xE9 =?UTF-8?Q?a?=", TMimeChar::UTF_8), "\xE9 a");
}

// Words in charsets that iconv reads: a bad byte, unit or base64 run costs
// only itself, and nothing beyond Unicode reaches the result.
TEST(InlineWords, BadInputInAWordCostsOnlyItself) {
    // A charset iconv reads is converted through it. In the UTF-7 word, the run after "+" is
    // broken and drops out alone, leaving "1=2 is true".
    const DecodeCase cases[] = {
        {"=?ks_c_5601-1987?b?ouisnMfJ?=", "\xEC\xB5\x9A\xED\x95\x80"},
        {"=?ISO-2022-CN-EXT?B?DkFCQw==?=", "ABC"},
        {"=?UCS-4LE?B?AAARAGEAAAA=?=", "a"},
        {"=?utf-7?Q?1+1=3D2 is true?=", "1=2 is true"},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(DecodeInlineWords(c.value, TMimeChar::UTF_8), c.decoded) << c.value;
    // The own UTF-7 coder reads the broken run the same way.
    DisableIconv = true;
    // DisableIconv is a global switch, so it is turned back off after one call and later tests
    // keep using iconv.
    EXPECT_EQ(DecodeInlineWords(cases[3].value, TMimeChar::UTF_8), cases[3].decoded);
    DisableIconv = false;
}

// The result is the index of the "?" that starts the closing "?=". For "=?a?Q?x?=" this is 7. In
// the second case, the "?" before "y" is not followed by "=", so the search goes on to 11. "=?a?="
// lacks the marks after the charset and the encoding, and a start at or past the end gives npos.
TEST(InlineWords, FindInlineWordEndNeedsAThirdMarkFollowedByEquals) {
    EXPECT_EQ(FindInlineWordEnd("=?a?Q?x?=", 0), 7u);
    EXPECT_EQ(FindInlineWordEnd("ab=?a?Q?x?y?= z", 2), 11u);
    EXPECT_EQ(FindInlineWordEnd("=?a?Q?x?y", 0), std::string::npos);
    EXPECT_EQ(FindInlineWordEnd("=?a?=", 0), std::string::npos);
    EXPECT_EQ(FindInlineWordEnd("=?", 0), std::string::npos);
    EXPECT_EQ(FindInlineWordEnd("=?a?Q?x?=", 9), std::string::npos);
    EXPECT_EQ(FindInlineWordEnd("=?a?Q?x?=", 100), std::string::npos);
}

// 5000 words must decode in order, and 5000 unclosed openings must come back whole. NUL bytes
// inside a word decode as data and are not treated as an end.
TEST(InlineWords, HostileValuesComeBackWithoutLoss) {
    // Thousands of words, and thousands of openings without an end.
    std::string words, expected;
    for (int i = 0; i < 5000; ++i) {
        words += "=?UTF-8?Q?w" + std::to_string(i) + "?= ";
        expected += "w" + std::to_string(i);
    }
    EXPECT_EQ(DecodeInlineWords(words, TMimeChar::UTF_8), expected + " ");
    std::string openings;
    for (int i = 0; i < 5000; ++i) openings += "=?a?b ";
    EXPECT_EQ(DecodeInlineWords(openings, TMimeChar::UTF_8), openings);
    const std::string nuls("=?\0?Q?\0?=\0", 10);
    EXPECT_EQ(DecodeInlineWords(nuls, TMimeChar::UTF_8), std::string("\0\0", 2));
}

TEST(InlineWords, NeedsInlineEncodingForSpecialsControlsAndHighBytes) {
    for (const char* plain : {"", "Hello World 123", "a_b", "x-y.z!#$%&'*+^`{|}~"})
        EXPECT_FALSE(NeedsInlineEncoding(plain)) << plain;
    for (const char* special : {"Re: x", "a,b", "(c)", "a\"b", "a/b", "a;b", "<a>", "a=b", "a?",
                                "a@b", "[a]", "a\\b", "caf\xE9", "tab\t", "\x7F", "\r\n"})
        EXPECT_TRUE(NeedsInlineEncoding(special)) << special;
}

// Plain text comes back unchanged. Otherwise the result is one Q word labelled ISO-8859-1, even
// for UTF-8 input. ":" becomes =3A, and "_" becomes =5F because "_" stands for a blank in Q.
TEST(InlineWords, EncodeHeaderTextLeavesPlainTextAndQEncodesTheRest) {
    EXPECT_EQ(EncodeHeaderText("Hello World", TMimeChar::ISO_8859_1), "Hello World");
    EXPECT_EQ(EncodeHeaderText("Re: x", TMimeChar::ISO_8859_1), "=?ISO-8859-1?Q?Re=3A_x?=");
    EXPECT_EQ(EncodeHeaderText("caf\xC3\xA9_bar", TMimeChar::UTF_8), "=?ISO-8859-1?Q?caf=E9=5Fbar?=");
}

// A word is closed at the first blank once its text passes 32 characters. Eleven "ab " units make
// 33, so each word holds "ab_" eleven times, and 40 units leave 7 for the last word. Text without
// blanks stays a single word of any length.
TEST(InlineWords, EncodeInlineWordsClosesAWordAfterTheBlankPast32Characters) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += i ? " ab" : "ab";
    const std::string chunk(std::string("ab_") + "ab_" + "ab_" + "ab_" + "ab_" + "ab_" + "ab_" +
                            "ab_" + "ab_" + "ab_" + "ab_");
    const std::string word = "=?ISO-8859-1?Q?" + chunk + "?=";
    EXPECT_EQ(EncodeInlineWords(text, TMimeChar::ISO_8859_1, TMimeChar::ISO_8859_1),
              word + " " + word + " " + word + " =?ISO-8859-1?Q?ab_ab_ab_ab_ab_ab_ab?=");
    const std::string unbroken(100, 'x');
    EXPECT_EQ(EncodeInlineWords(unbroken, TMimeChar::ISO_8859_1, TMimeChar::ISO_8859_1),
              "=?ISO-8859-1?Q?" + unbroken + "?=");
    EXPECT_EQ(EncodeInlineWords("", TMimeChar::ISO_8859_1, TMimeChar::ISO_8859_1), "");
    EXPECT_EQ(EncodeInlineWords("caf\xC3\xA9?", TMimeChar::UTF_8, TMimeChar::ISO_8859_1), "=?ISO-8859-1?Q?caf=E9=3F?=");
}

// Every text here needs encoding, so the encoded form must differ from it and still decode back
// byte for byte.
TEST(InlineWords, EncodedHeaderTextDecodesBackToTheSameText) {
    for (const char* text : {"Gr\xC3\xBC\xC3\x9F" "e, J\xC3\xBCrgen", "Re: a b  c_d (e)",
                             "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82: \xD0\xBC\xD0\xB8\xD1\x80",
                             "one two three four five six seven eight nine ten: eleven"}) {
        const std::string encoded = EncodeHeaderText(text, TMimeChar::UTF_8);
        EXPECT_NE(encoded, text);
        EXPECT_EQ(DecodeInlineWords(encoded, TMimeChar::UTF_8), text) << encoded;
    }
}

// An unquoted display name gets quotes. A parenthesised comment becomes the name and also stays
// inside the angle brackets. A bare address loses its blanks and brackets. A name that needs
// encoding is Q-encoded inside the quotes.
TEST(InlineWords, EncodeHeaderAddressQuotesTheDisplayName) {
    EXPECT_EQ(EncodeHeaderAddress("\"John Smith\" <js@example.com>", TMimeChar::ISO_8859_1),
              "\"John Smith\" <js@example.com>");
    EXPECT_EQ(EncodeHeaderAddress("John Smith <js@example.com>", TMimeChar::ISO_8859_1),
              "\"John Smith\" <js@example.com>");
    EXPECT_EQ(EncodeHeaderAddress("js@example.com (John)", TMimeChar::ISO_8859_1),
              "\"John\" <js@example.com (John)>");
    EXPECT_EQ(EncodeHeaderAddress("  js@example.com ", TMimeChar::ISO_8859_1), "js@example.com");
    EXPECT_EQ(EncodeHeaderAddress("<js@example.com>", TMimeChar::ISO_8859_1), "js@example.com");
    EXPECT_EQ(EncodeHeaderAddress("Andr\xE9 <a@x.org>", TMimeChar::ISO_8859_1),
              "\"=?ISO-8859-1?Q?Andr=E9?=\" <a@x.org>");
}
