/*
 * Turns raw header bytes and list entries into one-line row text, and measures or elides such text
 * cheaply. RowText cuts a long text at maxBytes without leaving a broken UTF-8 sequence, turns
 * line-breaking characters into blanks and adds "…". WidthUpTo and ElidedRow lay out only prefixes
 * of doubling length, and stop at the first one wider than the limit.
 */
#include "viewer/common/rowtext.h"

#include <QFontMetrics>

#include "viewer/common/qtext.h"

namespace {

QString OneLine(QString text) {
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return text;
}

// The bytes without the incomplete UTF-8 sequence that cutting a longer text may have left
// at their end.
std::string_view WithoutCutSequence(std::string_view bytes) {
    std::size_t lead = bytes.size();
    while (lead > 0 && bytes.size() - lead < 3 && (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead == 0) return bytes;
    const unsigned char c = static_cast<unsigned char>(bytes[lead - 1]);
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return bytes.size() - (lead - 1) < length ? bytes.substr(0, lead - 1) : bytes;
}

}  // namespace

QString RowText(std::string_view bytes, std::size_t maxBytes) {
    if (bytes.size() <= maxBytes) return OneLine(ToQ(bytes));
    return OneLine(ToQ(WithoutCutSequence(bytes.substr(0, maxBytes)))) + QChar(0x2026);
}

int WidthUpTo(const QFontMetrics& metrics, const QString& text, int limit) {
    for (qsizetype n = 64; n < text.size(); n *= 2) {
        const int width = metrics.horizontalAdvance(text.left(n));
        if (width > limit) return width;
    }
    return metrics.horizontalAdvance(text);
}

QString ElidedRow(const QFontMetrics& metrics, const QString& text, int limit) {
    qsizetype n = 64;
    while (n < text.size() && metrics.horizontalAdvance(text.left(n)) <= limit) n *= 2;
    return metrics.elidedText(n < text.size() ? text.left(n) : text, Qt::ElideRight, limit);
}
