/*
 * Checks the base64 value table, its builder, and the whole-text and line-by-line MIME decoders.
 * Each case gets a fresh decoder, through the Decode helper or directly. Tests that call
 * StartDecoding before DecodeText show the order of calls the decoders need. Without a target,
 * DecodeText throws.
 */
#include "mime/coder3to4.h"
#include "mime/codermime.h"

#include <gtest/gtest.h>

using namespace mime;

namespace {

// A new decoder per call, so no state from an earlier case can reach the next.
std::string Decode(const std::string& text) {
    TDecoderMIME decoder;
    return decoder.DecodeToString(text);
}

}  // namespace

// The table is indexed by character code minus one, so entry 126 stands for code 127.
TEST(MimeValueTable, MapsAlphabetToPositionsAndAllElseTo255) {
    for (size_t i = 0; i < MimeAlphabet.size(); ++i)
        EXPECT_EQ(MimeValueTable[static_cast<unsigned char>(MimeAlphabet[i]) - 1], i);
    EXPECT_EQ(MimeValueTable['=' - 1], 255);
    EXPECT_EQ(MimeValueTable['\n' - 1], 255);
    EXPECT_EQ(MimeValueTable[126], 255);  // DEL
}

TEST(BuildValueTable, LaterOccurrenceWinsAndCodesOutsideTableAreSkipped) {
    TDecoder4to3::TValueTable table{};
    // 'A' stands at positions 0 and 2, so its entry is 2; byte 0x80 lies beyond the table and is
    // skipped.
    TDecoder4to3::BuildValueTable(std::string("ABA\x80", 4), table);
    EXPECT_EQ(table['A' - 1], 2);
    EXPECT_EQ(table['B' - 1], 1);
    EXPECT_EQ(table['C' - 1], 255);
}

TEST(DecoderMIME, DecodesGroupsAndStopsAtFillOrIncompleteGroup) {
    // Each group of four values gives three bytes, e.g. in the CR LF case the group "\r\nQU" is
    // 255, 255, 16, 20, giving bytes 0xFF, 0xF4 and 0x14.
    const struct {
        std::string in, out;
    } cases[] = {
        {"QUJD", "ABC"},
        {"QUI=", "AB"},
        {"QQ==", "A"},
        {"QU=D", "A"},       // fill in third place voids two bytes whatever follows
        {"QUJDRA", "ABC"},   // incomplete last group ignored
        {"QQ==QUJD", "A"},   // nothing after a padded group
        {"QUJD=QUJ", "ABC"},  // nor after a fill character in first place
        {"QUJDQ=QU", "ABC"},  // or in second: no whole byte in the group
        {"QUJD\r\nQUJD", std::string("ABC\xFF\xF4\x14", 6)},  // CR LF enter the group as 255
        {"", ""},
        {"QUJ", ""},
        {std::string("QU\x80\0", 4), std::string("A\x7F\xFF", 3)},  // codes 0 and >127 count as 255
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(c.in), c.out) << c.in;
}

TEST(DecoderMIME, EmptyTextWritesNothing) {
    TDecoderMIME decoder;
    TMemoryStream target(std::string("x"));
    target.SetPosition(1);
    decoder.StartDecoding(target);
    decoder.DecodeText("");
    EXPECT_EQ(target.Data(), "x");
}

// A limit of -1 sets no byte limit; start 4 leaves "REU=", which decodes to "DE".
TEST(DecoderMIME, ByteLimitAndStartPosition) {
    const std::string text = "QUJDREU=";
    const struct {
        size_t start;
        int64_t limit;
        std::string out;
    } cases[] = {
        {0, 4, "ABCD"},   // with a limit the fill character is no stop sign
        {0, 0, ""},
        {0, 2, "AB"},
        {4, -1, "DE"},    // from the fifth character
        {7, -1, ""},      // fewer than four characters left
        {100, -1, ""},
    };
    for (const auto& c : cases) {
        TDecoderMIME decoder;
        TMemoryStream target;
        decoder.StartDecoding(target);
        decoder.DecodeText(text, c.start, c.limit);
        EXPECT_EQ(target.Data(), c.out) << c.start << "/" << c.limit;
    }
}

TEST(DecoderMIME, DecodeTextWithoutTargetRaises) {
    TDecoderMIME decoder;
    EXPECT_THROW(decoder.DecodeText("QUJD"), std::runtime_error);
}

// DecodeToString decodes into its own buffer and then restores the target that StartDecoding set,
// so later DecodeText calls still write there.
TEST(DecoderMIME, DecodeToStringLeavesEarlierTargetInPlace) {
    TDecoderMIME decoder;
    TMemoryStream target;
    decoder.StartDecoding(target);
    EXPECT_EQ(decoder.DecodeToString("QUJD"), "ABC");
    decoder.DecodeText("REVG");
    EXPECT_EQ(target.Data(), "DEF");
}

// The trailing "R" waits until "EU=" completes its group.
TEST(DecoderMIMELineByLine, KeepsIncompleteGroupForNextCall) {
    TDecoderMIMELineByLine decoder;
    TMemoryStream target;
    decoder.StartDecoding(target);
    decoder.DecodeText("QUJDR");
    EXPECT_EQ(target.Data(), "ABC");
    decoder.DecodeText("EU=");
    EXPECT_EQ(target.Data(), "ABCDE");
}

TEST(DecoderMIMELineByLine, EndDecodingLeavesPendingCharsUndecoded) {
    TDecoderMIMELineByLine decoder;
    TMemoryStream target;
    decoder.StartDecoding(target);
    decoder.DecodeText("QUJDREU");
    decoder.EndDecoding();
    EXPECT_EQ(target.Data(), "ABC");
    decoder.ClearPendingChars();
    decoder.DecodeText("RA==");
    EXPECT_EQ(target.Data(), "ABCD");  // REU was dropped by ClearPendingChars
}

// Every pair of cut points, 231 for this 20-character text, including empty pieces, must give the
// same bytes as one call.
TEST(DecoderMIMELineByLine, LinesCutAnywhereDecodeAsOneText) {
    const std::string whole = "SGVsbG8sIHdvcmxkIQ==";
    for (size_t cut1 = 0; cut1 <= whole.size(); ++cut1) {
        for (size_t cut2 = cut1; cut2 <= whole.size(); ++cut2) {
            TDecoderMIMELineByLine decoder;
            TMemoryStream target;
            decoder.StartDecoding(target);
            decoder.DecodeText(whole.substr(0, cut1));
            decoder.DecodeText(whole.substr(cut1, cut2 - cut1));
            decoder.DecodeText(whole.substr(cut2));
            ASSERT_EQ(target.Data(), "Hello, world!") << cut1 << "," << cut2;
        }
    }
}
