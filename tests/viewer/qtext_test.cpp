#include "viewer/qtext.h"

#include <gtest/gtest.h>

TEST(QtTextBoundary, Utf8PassesAndInvalidBytesReadAsWindows1252) {
    EXPECT_EQ(ToQ("Gr\xC3\xBC\xC3\x9F" "e"), QString::fromUtf8("Grüße"));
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
