/*
 * Tests the header text helpers: trimming and ASCII case mapping, splitting at separators, cutting
 * tokens off a text the call then shortens, pulling addresses and display names out of address
 * text, splitting outside quotes, unquoting, replacing, searching backwards, converting binary
 * digit strings, reading and writing streams, unfolding header lines and telling which lines
 * cannot belong to a header. Each test stands alone; only the cutting tests call in sequence,
 * because each call consumes what it returns from its argument.
 */
#include "mime/headertext.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace mime;

namespace {
// Compared against LastPosOf and LastPosAtOrBefore results when nothing is found.
constexpr auto npos = std::string::npos;
}

TEST(HeaderTextTrim, BlanksTrimOnlyByte32AndWhiteSpaceTrimsControls) {
    // TrimBlanks removes only the space byte, so both tabs survive inside the result.
    EXPECT_EQ(TrimBlanks("  \tab c\t  "), "\tab c\t");
    EXPECT_EQ(TrimBlanksLeft("  a  "), "a  ");
    EXPECT_EQ(TrimBlanksRight("  a  "), "  a");
    EXPECT_EQ(TrimBlanks("    "), "");
    // The length 11 keeps the trailing NUL in the view; as a plain C string the text would end
    // before it. NUL, CR, LF, tab and the control bytes 0x01 and 0x1F are all trimmed.
    EXPECT_EQ(TrimWhiteSpace(std::string_view("\r\n\t\x01 a b \x1f\0", 11)), "a b");
    EXPECT_EQ(TrimWhiteSpace("\x80 a"), "\x80 a");  // high bytes are not white space
    // Only ASCII letters change case; 0xE9 and 0xC9 pass through unchanged.
    EXPECT_EQ(UpperCaseAscii("abz\xe9"), "ABZ\xe9");
    EXPECT_EQ(LowerCaseAscii("ABZ\xc9"), "abz\xc9");
}

TEST(HeaderTextSeparator, MissingOrEmptySeparatorKeepsWholeText) {
    struct Case { std::string_view text, sep, before, after; };
    // Only the first separator splits ("a=b=c" gives "b=c" after it). A separator at either end
    // gives an empty side, while a missing or empty separator gives the whole text on both sides.
    const Case cases[] = {
        {"key: value", ": ", "key", "value"},
        {"a=b=c", "=", "a", "b=c"},
        {"no separator", ";", "no separator", "no separator"},
        {"abc", "", "abc", "abc"},
        {";abc", ";", "", "abc"},
        {"abc;", ";", "abc", ""},
        {"", ";", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextBeforeSeparator(c.text, c.sep), c.before) << c.text;
        EXPECT_EQ(TextAfterSeparator(c.text, c.sep), c.after) << c.text;
    }
}

TEST(HeaderTextCutToken, TakesTokenAndLeavesRestOrEmpty) {
    // CutToken returns the text before the first separator and replaces its argument with the text
    // after it; with no separator it returns everything and leaves the argument empty.
    std::string text = "alpha,beta,gamma";
    EXPECT_EQ(CutToken(text, ","), "alpha");
    EXPECT_EQ(text, "beta,gamma");
    std::string single = "whole text";
    EXPECT_EQ(CutToken(single, ","), "whole text");
    EXPECT_EQ(single, "");

    std::string words = " one   two ";
    // The rest is trimmed of blanks after each cut, so the run of three blanks between "one" and
    // "two" disappears on the second cut.
    EXPECT_EQ(CutTrimmedToken(words, " "), "");  // the leading blank is a separator too
    EXPECT_EQ(words, "one   two");
    EXPECT_EQ(CutTrimmedToken(words, " "), "one");
    EXPECT_EQ(words, "two");

    std::string tabbed = "\tx\t y";
    // Trimming affects only blanks, so the tabs around x stay in the token.
    EXPECT_EQ(CutTrimmedToken(tabbed, " "), "\tx\t");
}

TEST(HeaderTextCutToken, ViewFormWalksWholeTextInOrder) {
    std::string_view rest = "1 2 3";
    std::vector<std::string> tokens;
    while (!rest.empty()) tokens.push_back(CutToken(rest, " "));
    // The loop stops once the last token empties the view, so no empty token follows "3".
    EXPECT_EQ(tokens, (std::vector<std::string>{"1", "2", "3"}));
}

TEST(HeaderTextAddresses, AngleBracketTextAndDisplayName) {
    // The result is the trimmed text between the first '<' and the next '>'; a later '>' is
    // ignored.
    EXPECT_EQ(AngleBracketText("Joe <joe@example.com>"), "joe@example.com");
    EXPECT_EQ(AngleBracketText("  <  id@host  > trailing>"), "id@host");
    // With no '<', the text runs from the start to the first '>'; with neither bracket, the whole
    // text is trimmed of white space, including the CR LF.
    EXPECT_EQ(AngleBracketText("  id@host>x "), "id@host");
    EXPECT_EQ(AngleBracketText("  plain@host \r\n"), "plain@host");

    // A quoted name wins, and an unclosed quote takes the rest of the text. An unquoted name is
    // the trimmed text before '<'. Without a name, a parenthesised comment after the address is
    // used, and an unclosed parenthesis takes the rest.
    EXPECT_EQ(AddressDisplayName("\"Doe, John\" <jd@example.com>"), "Doe, John");
    EXPECT_EQ(AddressDisplayName("\"unclosed <x@y>"), "unclosed <x@y>");
    EXPECT_EQ(AddressDisplayName(" John Doe <jd@example.com>"), "John Doe");
    EXPECT_EQ(AddressDisplayName("<jd@example.com>"), "");
    EXPECT_EQ(AddressDisplayName("jd@example.com"), "");
    EXPECT_EQ(AddressDisplayName("jd@example.com ( John Doe )"), "John Doe");
    EXPECT_EQ(AddressDisplayName("jd@example.com (John"), "John");
}

TEST(HeaderTextFetchOutsideQuotes, DelimiterInsideQuotesDoesNotSplit) {
    std::string list = "\"Doe, John\" <jd@x>,ann@y, \"open, quote";
    // Commas inside the double quotes do not split. After the call, the list holds the text after
    // the delimiter.
    EXPECT_EQ(FetchOutsideQuotes(list, ",", "\""), "\"Doe, John\" <jd@x>");
    EXPECT_EQ(list, "ann@y, \"open, quote");
    EXPECT_EQ(FetchOutsideQuotes(list, ",", "\""), "ann@y");
    // The unclosed quote protects everything to the end, so the remainder comes back untrimmed,
    // leading blank included, and the list is emptied.
    EXPECT_EQ(FetchOutsideQuotes(list, ",", "\""), " \"open, quote");
    EXPECT_EQ(list, "");
}

TEST(HeaderTextUnquote, RemovesQuotesAndCollapsesDoubledOnes) {
    // A doubled quote inside a quoted section yields one quote. A quote outside a section opens or
    // closes one, so "a\"\"b" is an empty section and gives "ab".
    EXPECT_EQ(UnquoteText("\"a \"\"b\"\" c\"", '"'), "a \"b\" c");
    EXPECT_EQ(UnquoteText("no quotes here", '"'), "no quotes here");
    EXPECT_EQ(UnquoteText("pre\"in\"post", '"'), "preinpost");
    EXPECT_EQ(UnquoteText("\"unclosed", '"'), "unclosed");
    EXPECT_EQ(UnquoteText("a\"\"b", '"'), "ab");  // empty section outside quotes
}

TEST(HeaderTextReplaceAll, ReplacesEachOriginalOccurrenceOnce) {
    // Matches are taken left to right without overlap, and the inserted text is not searched
    // again. "aaaa" with "aa" gives two replacements, and "-" to "--" does not loop.
    EXPECT_EQ(ReplaceAllText("a-b-c", "-", "--"), "a--b--c");
    EXPECT_EQ(ReplaceAllText("aaaa", "aa", "b"), "bb");
    EXPECT_EQ(ReplaceAllText("x=3D=3D", "=3D", ""), "x");
    EXPECT_EQ(ReplaceAllText("abc", "", "z"), "abc");
    EXPECT_EQ(ReplaceAllText("", "a", "z"), "");
}

TEST(HeaderTextLastPos, FindsLastOccurrenceEndingWithinBound) {
    // The needle comes first and the text searched second.
    EXPECT_EQ(LastPosOf("ab", "xabyab"), 4u);
    EXPECT_EQ(LastPosOf("zz", "xabyab"), npos);
    EXPECT_EQ(LastPosOf("long search", "short"), npos);
    EXPECT_EQ(LastPosAtOrBefore("ab", "xabyab", 5), 1u);  // "ab" at 4 runs past the bound
    EXPECT_EQ(LastPosAtOrBefore("ab", "xabyab", 6), 4u);
    // A match must end at or before the bound: "ab" at 1 ends at 3, which is past 1. A bound
    // beyond the text acts like no bound.
    EXPECT_EQ(LastPosAtOrBefore("ab", "xabyab", 1), npos);
    EXPECT_EQ(LastPosAtOrBefore("ab", "xabyab", 100), 4u);
}

TEST(HeaderTextBinaryDigits, ConvertsBothWays) {
    EXPECT_EQ(IntToBinaryDigits(0, 0), "0");
    // The second argument is a minimum width filled with leading zeros. It never truncates: 0x20AC
    // needs 14 digits against a width of 6.
    EXPECT_EQ(IntToBinaryDigits(5, 6), "000101");
    EXPECT_EQ(IntToBinaryDigits(0x20AC, 6), "10000010101100");
    EXPECT_EQ(IntToBinaryDigits(0xFFFFFFFFu, 0), std::string(32, '1'));
    EXPECT_EQ(BinaryDigitsToInt("000101"), 5u);
    // Reading stops at the first byte that is not 0 or 1, so "1012" reads "101" and "x1" reads
    // nothing, giving 5 and 0.
    EXPECT_EQ(BinaryDigitsToInt("1012"), 5u);
    EXPECT_EQ(BinaryDigitsToInt(""), 0u);
    EXPECT_EQ(BinaryDigitsToInt("x1"), 0u);
    // With 35 digits the high bits fall off, leaving binary 11, which is 3.
    EXPECT_EQ(BinaryDigitsToInt("1" + std::string(32, '0') + "11"), 3u);  // low 32 bits kept
}

TEST(HeaderTextStreams, ReadsUpToCountAndWritesAtPosition) {
    TMemoryStream s(std::string("hello world"));
    s.SetPosition(6);
    // Reads start at the current position and return at most the count given: fewer bytes near the
    // end, and none at the end or for a negative count.
    EXPECT_EQ(ReadTextFromStream(s, 3), "wor");
    EXPECT_EQ(ReadTextFromStream(s, 100), "ld");
    EXPECT_EQ(ReadTextFromStream(s, 5), "");
    EXPECT_EQ(ReadTextFromStream(s, -1), "");

    s.SetPosition(0);
    // Writing overwrites at the position and advances it, so "hello" becomes "HELLO" and the
    // position becomes 5. An empty write changes nothing.
    WriteTextToStream(s, "HELLO");
    WriteTextToStream(s, "");
    EXPECT_EQ(s.Data(), "HELLO world");
    EXPECT_EQ(s.Position(), 5);
}

TEST(HeaderTextStreams, ReadsLargeTextAcrossChunks) {
    const std::string big(3 * 1024 * 1024 + 17, 'q');
    TMemoryStream s(big);
    // Asking for 1000 bytes more than exist still returns exactly the whole text.
    EXPECT_EQ(ReadTextFromStream(s, static_cast<std::int64_t>(big.size()) + 1000), big);
}

namespace {
class FailingStream : public TStream {
public:
    // Every read and write reports -1, which gives the failure paths of the stream helpers.
    int64_t Read(void*, int64_t) override { return -1; }
    int64_t Write(const void*, int64_t) override { return -1; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    void SetSize(int64_t) override {}
};
}  // namespace

TEST(HeaderTextStreams, FailedReadRaisesStreamError) {
    FailingStream s;
    // A failed read raises EStreamError, but the failed write is not reported.
    EXPECT_THROW(ReadTextFromStream(s, 10), EStreamError);
    EXPECT_NO_THROW(WriteTextToStream(s, "ignored count"));
}

template <class T>
class UnfoldHeaderLineTest : public ::testing::Test {};
using LineLists = ::testing::Types<std::vector<std::string>, std::vector<std::string_view>>;
// Each unfold test runs once with owning strings and once with views.
TYPED_TEST_SUITE(UnfoldHeaderLineTest, LineLists);

TYPED_TEST(UnfoldHeaderLineTest, JoinsContinuationLinesAndStopsAtOthers) {
    const TypeParam lines{
        "Subject: first",
        "\tsecond\tpart  ",  // TAB start, inner TAB becomes a blank
        "   third",
        "\"quoted\"",
        ":colon",
        "=equals",
        "To: someone \t",  // trailing white space trimmed
        "",
        " after empty",
    };
    // UnfoldHeaderLine starts at index, joins following continuation lines with one blank and
    // leaves index on the first line it did not use. A continuation line is trimmed and its inner
    // tabs become blanks; lines starting with '"', ':' or '=' are joined too.
    std::size_t index = 0;
    EXPECT_EQ(UnfoldHeaderLine(lines, index), "Subject: first second part third \"quoted\" :colon =equals");
    EXPECT_EQ(index, 6u);
    EXPECT_EQ(UnfoldHeaderLine(lines, index), "To: someone");
    EXPECT_EQ(index, 7u);
    EXPECT_EQ(UnfoldHeaderLine(lines, index), "");  // the empty line is never joined
    EXPECT_EQ(index, 8u);
    EXPECT_EQ(UnfoldHeaderLine(lines, index), " after empty");  // first line keeps its blank
    EXPECT_EQ(index, 9u);
    // At the end of the list, the result is empty and index does not move.
    EXPECT_EQ(UnfoldHeaderLine(lines, index), "");  // past the end: nothing read
    EXPECT_EQ(index, 9u);
}

TYPED_TEST(UnfoldHeaderLineTest, KeepsFirstLineLeadingBytesAndJoinsLastLine) {
    const TypeParam lines{"\tX-A:\tv", " last"};
    std::size_t index = 0;
    // Only joined lines are normalised: the first line keeps its leading tab and inner tab. A
    // continuation that is the last line is still joined, and index ends at the list size.
    EXPECT_EQ(UnfoldHeaderLine(lines, index), "\tX-A:\tv last");
    EXPECT_EQ(index, 2u);
}

TYPED_TEST(UnfoldHeaderLineTest, BlankFirstLineIsEmptyUnlessContinued) {
    const TypeParam alone{"   ", "Next: x"};
    std::size_t index = 0;
    EXPECT_EQ(UnfoldHeaderLine(alone, index), "");
    EXPECT_EQ(index, 1u);

    const TypeParam continued{"   ", " more"};
    index = 0;
    // The three blanks of the first line are kept, and the joining blank comes before "more",
    // giving four blanks in all.
    EXPECT_EQ(UnfoldHeaderLine(continued, index), "    more");
    EXPECT_EQ(index, 2u);
}

TEST(HeaderBlockEnd, OnlyALineThatCannotBeAFieldEndsAHeaderWithoutEmptyLine) {
    // Lines that can still belong to a header are: fields (with or without a value, blanks before
    // the colon, or a byte-order mark), envelope "From " lines, continuations, encoded words,
    // white-space-only lines and parameter-like lines. Lines that end the header are boundary-like
    // "--" lines, text with no colon, a name holding a blank, a digit-led assignment and a lone
    // "-".
    const struct {
        const char* line;
        bool ends;
    } cases[] = {
        {"Subject: x", false},
        {"X-Empty:", false},
        {"Subject : obsolete blank before the colon", false},
        {"Name\t:x", false},
        {"\xef\xbb\xbf" "From: a byte-order mark in the name", false},
        {"From sender@example.com Tue Jun  1 10:00:00 2021", false},  // envelope line
        {" continued", false},
        {"\tcontinued", false},
        {"=?utf-8?q?continued?=", false},
        {"", false},       // the empty line ends the header itself
        {"  \t", false},
        {"\x0c", false},   // white space only, like an empty line
        {"name=shown.jpg", false},  // a parameter whose fold lost its blank
        {"filename*0*=utf-8''x", false},
        {"--boundary", true},
        {"------=_NextPart_000_0001", true},
        {"--=_b", true},
        {"2=two", true},
        {"hello there", true},
        {"no colon", true},
        {"Subject x: the name holds a blank", true},
        {"-", true},
    };
    for (const auto& c : cases) EXPECT_EQ(CannotBeHeaderLine(c.line), c.ends) << c.line;
}
