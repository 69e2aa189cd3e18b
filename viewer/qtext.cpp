/*
 * Converts between byte strings and QString. Bytes are taken as UTF-8 when they decode without
 * error, and otherwise converted from Windows-1252. HTML is first converted from the charset it
 * declares, unless it declares none or UTF-8. FromQ writes UTF-8.
 */
#include "viewer/qtext.h"

#include <QStringDecoder>

#include "mime/charsetconv.h"
#include "mime/charsets.h"
#include "mime/headertext.h"
#include "mime/htmldecl.h"

namespace {

QString FromValidUtf8(std::string_view bytes, bool& valid) {
    // Stateless, so hasError reflects only this one call and no partial sequence carries over.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    valid = !decoder.hasError();
    return text;
}

QString Utf8ToQ(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

}  // namespace

QString ToQ(std::string_view bytes) {
    bool valid = false;
    QString text = FromValidUtf8(bytes, valid);
    if (valid) return text;
    // Any byte that is not valid UTF-8 sends the whole text through the Windows-1252 conversion,
    // not just the faulty part.
    return Utf8ToQ(mime::ConvertCharsetText(std::string(bytes), mime::TMimeChar::CP1252, mime::TMimeChar::UTF_8));
}

std::string FromQ(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString HtmlToQ(std::string_view html) {
    // Upper-cased so the charset lookup sees one letter case whatever the document wrote.
    const std::string declared = mime::UpperCaseAscii(mime::HtmlDeclaredCharset(html));
    if (declared.empty()) return ToQ(html);
    const mime::TMimeChar charset = mime::CharsetFromName(declared);
    if (charset == mime::TMimeChar::UTF_8) return ToQ(html);
    return Utf8ToQ(mime::ConvertCharsetText(std::string(html), charset, mime::TMimeChar::UTF_8));
}
