/*
 * Converts between the library's byte texts and Qt strings. Valid UTF-8 is taken as it is; other
 * bytes are first converted to UTF-8, from Windows-1252 or, for HTML, from the charset the text
 * declares. IsValidUtf8 decides which path every text takes.
 */
#include "viewer/common/qtext.h"

#include "mime/charsetconv.h"
#include "mime/charsets.h"
#include "mime/headertext.h"
#include "mime/htmldecl.h"

#include <cstdint>
#include <cstring>
#include <optional>

namespace {

// Used for bytes that a charset conversion has just produced as UTF-8, so they are not checked
// again.
QString Utf8ToQ(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// The charset an HTML text declares for itself, when it is not UTF-8 (and is known).
std::optional<mime::TMimeChar> DeclaredCharset(std::string_view html) {
    // The name is upper-cased before lookup. A declared UTF-8 gives nothing, so such a text still
    // goes through the validity check and the Windows-1252 fallback.
    const std::string declared = mime::UpperCaseAscii(mime::HtmlDeclaredCharset(html));
    if (declared.empty()) return std::nullopt;
    const mime::TMimeChar charset = mime::CharsetFromName(declared);
    if (charset == mime::TMimeChar::UTF_8) return std::nullopt;
    return charset;
}

// Charsets whose bytes 0-127 are not simply ASCII: multi-byte units, 7-bit escape forms and
// bare 94x94 sets. Header bytes are never read in them.
constexpr mime::TMimeCharSet kNotAsciiBased{
    mime::TMimeChar::UCS_2,         mime::TMimeChar::UCS_4,        mime::TMimeChar::UTF_8,
    mime::TMimeChar::UTF_7,         mime::TMimeChar::UTF_7mod,     mime::TMimeChar::UCS_2LE,
    mime::TMimeChar::UCS_4LE,       mime::TMimeChar::UTF_16,       mime::TMimeChar::UTF_16LE,
    mime::TMimeChar::UTF_32,        mime::TMimeChar::UTF_32LE,     mime::TMimeChar::C99,
    mime::TMimeChar::JAVA,          mime::TMimeChar::ISO_IR_14,    mime::TMimeChar::JIS_X0201,
    mime::TMimeChar::JIS_X0208,     mime::TMimeChar::JIS_X0212,    mime::TMimeChar::GB1988_80,
    mime::TMimeChar::GB2312_80,     mime::TMimeChar::ISO_IR_165,   mime::TMimeChar::ISO_IR_149,
    mime::TMimeChar::ISO_2022_JP,   mime::TMimeChar::ISO_2022_JP1, mime::TMimeChar::ISO_2022_JP2,
    mime::TMimeChar::ISO_2022_CN,   mime::TMimeChar::ISO_2022_CNE, mime::TMimeChar::HZ,
    mime::TMimeChar::ISO_2022_KR,
};

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        // Runs of ASCII go eight bytes at a time.
        while (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        uint32_t min;
        uint32_t value;
        // The lead byte fixes the length and its payload bits. A continuation byte (0x80–0xBF), or
        // any byte from 0xF8 up, cannot lead a sequence and fails.
        if ((c & 0xE0) == 0xC0) {
            length = 2, min = 0x80, value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, min = 0x800, value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, value = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut short by the end of the text fails.
        if (i + length > n) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            value = (value << 6) | (s[i + k] & 0x3F);
        }
        // Rejects overlong forms, such as C0 80, which decodes to 0, below the minimum 0x80. Also
        // rejects values past U+10FFFF, such as F4 90 80 80 (0x110000), and surrogates, such as ED
        // A0 80 (0xD800).
        if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

QString ToQ(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // When the bytes are not valid UTF-8, the whole text is read as Windows-1252.
    return Utf8ToQ(mime::ConvertCharsetText(std::string(bytes), mime::TMimeChar::CP1252, mime::TMimeChar::UTF_8));
}

std::string FromQ(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString HtmlToQ(std::string_view html) {
    if (const auto charset = DeclaredCharset(html))
        return Utf8ToQ(mime::ConvertCharsetText(std::string(html), *charset, mime::TMimeChar::UTF_8));
    return ToQ(html);
}

std::string Utf8Text(std::string bytes) { return Utf8TextIn(std::move(bytes), mime::TMimeChar::CP1252); }

std::string Utf8TextIn(std::string bytes, mime::TMimeChar charset) {
    if (IsValidUtf8(bytes)) return bytes;
    // A charset outside kNotAsciiBased is used as given. For a charset in that set, Windows-1252
    // is used instead; this includes UTF-8, since the bytes have just failed as UTF-8.
    if (charset == mime::TMimeChar::ISO_8859_1 || kNotAsciiBased.Contains(charset)) charset = mime::TMimeChar::CP1252;
    return mime::ConvertCharsetText(bytes, charset, mime::TMimeChar::UTF_8);
}

std::string HtmlUtf8(std::string html) {
    // A declared charset other than UTF-8 wins, even over bytes that are already valid UTF-8.
    if (const auto charset = DeclaredCharset(html)) return mime::ConvertCharsetText(html, *charset, mime::TMimeChar::UTF_8);
    return Utf8Text(std::move(html));
}
