/*
 * Tests the conversions between byte strings and Qt strings: ToQ and FromQ for plain text, HtmlToQ
 * for HTML whose http-equiv meta names a charset, their std::string counterparts Utf8Text and
 * HtmlUtf8, IsValidUtf8, and Utf8TextIn with a given charset. Valid UTF-8 passes unchanged, and
 * other bytes are read as Windows-1252 unless a charset is declared or given.
 */
#include "viewer/common/qtext.h"

#include <gtest/gtest.h>

TEST(QtTextBoundary, Utf8PassesAndInvalidBytesReadAsWindows1252) {
    EXPECT_EQ(ToQ("Gr\xC3\xBC\xC3\x9F" "e"), QString::fromUtf8("Grüße"));
    // The string as a whole is not valid UTF-8, so every byte is read as Windows-1252, which is
    // how the last byte becomes the euro sign.
    EXPECT_EQ(ToQ("r\xE9sum\xE9 \x80"), QString::fromUtf8("résumé €"));
    EXPECT_EQ(FromQ(QString::fromUtf8("€")), "\xE2\x82\xAC");
}

TEST(QtTextBoundary, HtmlIsReadInTheCharsetItsDeclarationNames) {
    const std::string latin1 =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\"></head>"
        "<body>caf\xE9</body></html>";
    EXPECT_TRUE(HtmlToQ(latin1).contains(QString::fromUtf8("café")));
    const std::string koi8 =
        "<meta http-equiv=Content-Type content='text/html; charset=koi8-r'><p>\xF0\xD2\xC9\xD7\xC5\xD4</p>";
    EXPECT_TRUE(HtmlToQ(koi8).contains(QString::fromUtf8("Привет")));
    // A bare charset meta does not keep a body unconverted, so its bytes are already UTF-8.
    const std::string converted = "<meta charset=\"iso-8859-1\"><p>caf\xC3\xA9</p>";
    EXPECT_TRUE(HtmlToQ(converted).contains(QString::fromUtf8("café")));
}

TEST(QtTextBoundary, Utf8TextsReadAsTheirQtStrings) {
    const std::string cases[] = {
        "plain ascii", "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80", "r\xE9sum\xE9 \x80",
        "\xC0\xAF overlong", "\xED\xA0\x80 surrogate", "\xF4\x90\x80\x80 too high", "cut \xE2\x82",
        "<meta http-equiv=Content-Type content='text/html; charset=koi8-r'><p>\xF0\xD2\xC9\xD7\xC5\xD4</p>"};
    // Each case must give the same string by the std::string route as by the Qt route, and even
    // the malformed inputs must come out as valid UTF-8.
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(QString::fromStdString(Utf8Text(bytes)), ToQ(bytes));
        EXPECT_EQ(QString::fromStdString(HtmlUtf8(bytes)), HtmlToQ(bytes));
        EXPECT_TRUE(IsValidUtf8(Utf8Text(bytes)));
    }
    EXPECT_TRUE(IsValidUtf8("Gr\xC3\xBC\xC3\x9F" "e"));
    EXPECT_FALSE(IsValidUtf8("r\xE9sum\xE9"));
}

TEST(QtTextBoundary, BytesThatAreNotUtf8AreReadInTheGivenCharsetWhenItKeepsAscii) {
    struct Case {
        std::string bytes;
        mime::TMimeChar charset;
        const char* text;
    };
    // A charset that does not keep ASCII as is falls back to Windows-1252, and so does UTF-8 given
    // with bytes that are not UTF-8.
    const Case cases[] = {
        {"Gr\xC3\xBC\xC3\x9F" "e", mime::TMimeChar::KOI8_R, "Grüße"},               // valid UTF-8 stays
        {"<\xF0\xD2\xC9\xD7\xC5\xD4>", mime::TMimeChar::KOI8_R, "<Привет>"},
        {"\xD3\xCA\xBC\xFE =?x?= ", mime::TMimeChar::GB2312, "邮件 =?x?= "},
        {"\x93ok\x94", mime::TMimeChar::ISO_8859_1, "“ok”"},                         // read as Windows-1252
        {"caf\xE9", mime::TMimeChar::UTF_16, "café"},                                // no ASCII charset: 1252
        {"caf\xE9", mime::TMimeChar::ISO_2022_JP, "café"},
        {"caf\xE9", mime::TMimeChar::UTF_8, "café"},
    };
    // Streaming c.bytes prints the raw input of a failing case.
    for (const Case& c : cases) EXPECT_EQ(Utf8TextIn(c.bytes, c.charset), c.text) << c.bytes;
}
