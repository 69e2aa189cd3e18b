/*
 * Tests the one-line row helpers. RowText turns stored bytes into a single display line cut at a
 * byte limit. WidthUpTo measures pixel width but may stop early on long text. ElidedRow fits a row
 * to a pixel width with a trailing ellipsis. The width tests build their own 11-pixel font, so
 * their expectations come from QFontMetrics, not fixed pixel counts.
 */
#include "viewer/common/rowtext.h"

#include <QFont>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RowText, OneLineWithControlCharactersAsBlanks) {
    // Each control byte becomes one blank, so a CR LF pair leaves two spaces between a and b, and
    // the DEL at the end leaves a trailing space.
    EXPECT_EQ(RowText("a\r\nb\tc\x01" "d\x7F", 100), "a  b c d ");
    EXPECT_EQ(RowText("line\xE2\x80\xA8sep\xC2\x85x", 100), "line sep x");  // U+2028, U+0085
    EXPECT_EQ(RowText("caf\xE9", 100), "caf\u00E9");                         // Windows-1252 as ToQ reads it
}

TEST(RowText, LongTextIsCutAfterItsLastWholeCharacter) {
    struct Case {
        std::string bytes;
        size_t maxBytes;
        QString shown;
    };
    // maxBytes counts input bytes, not characters; when the cut falls inside a multi-byte
    // character its partial bytes are dropped, so 3 bytes of the 2-byte case keep only ab before
    // the ellipsis.
    const Case cases[] = {
        {"abcdef", 6, "abcdef"},
        {"abcdef", 4, "abcd\u2026"},
        {"ab\xC3\xA9" "d", 3, "ab\u2026"},                 // a 2-byte letter cut after its lead
        {"ab\xE2\x82\xAC" "d", 4, "ab\u2026"},             // the euro sign cut in its middle
        {"ab\xE2\x82\xAC" "d", 5, "ab\u20AC\u2026"},       // kept whole
        {"ab\xF0\x9F\x98\x80" "d", 5, "ab\u2026"},         // a 4-byte emoji cut after 3 bytes
    };
    for (const Case& c : cases) EXPECT_EQ(RowText(c.bytes, c.maxBytes), c.shown) << c.bytes << " " << c.maxBytes;
}

TEST(WidthUpTo, ExactForTextsUpToTheLimitAndAboveItForLongerOnes) {
    QFont font;
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    const QString text(200, QLatin1Char('m'));
    const int whole = metrics.horizontalAdvance(text);
    EXPECT_EQ(WidthUpTo(metrics, text, whole), whole);
    EXPECT_EQ(WidthUpTo(metrics, QString(), 10), 0);
    // A limit of a fifth of the full width must give a result above the limit yet below the whole,
    // which shows the measure stops partway through the 200 letters.
    const int limit = whole / 5;
    const int judged = WidthUpTo(metrics, text, limit);
    EXPECT_GT(judged, limit);
    EXPECT_LT(judged, whole);  // judged from a part of the text
}

}  // namespace

namespace {

TEST(ElidedRow, WholeTextWhenItFitsElseItsBeginningAndAnEllipsisWithinTheLimit) {
    QFont font;
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    const QString shortText = QStringLiteral("Hello");
    EXPECT_EQ(ElidedRow(metrics, shortText, metrics.horizontalAdvance(shortText)), shortText);
    EXPECT_EQ(ElidedRow(metrics, QString(), 10), QString());
    // The 3,000,000-character text must elide to exactly what the 300-character one does, so the
    // result depends only on the text's beginning.
    for (qsizetype length : {300, 3000000}) {
        const QString text(length, QLatin1Char('x'));
        const QString shown = ElidedRow(metrics, text, 200);
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << length;
        EXPECT_LE(metrics.horizontalAdvance(shown), 200) << length;
        // One more x must pass 190 pixels, so the kept part fills the 200-pixel width to within 10
        // pixels.
        EXPECT_GT(metrics.horizontalAdvance(shown + QLatin1Char('x')), 190) << length;
        EXPECT_EQ(shown, ElidedRow(metrics, QString(300, QLatin1Char('x')), 200)) << length;  // the same beginning
    }
}

}  // namespace
