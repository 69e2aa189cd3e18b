// Moving a part's body between its transfer-encoded lines (PartBody) and its
// decoded bytes (DecodedLines).
#include <algorithm>
#include <vector>

#include "mime/charsetconv.h"
#include "mime/charsets.h"
#include "mime/codecs.h"
#include "mime/headertext.h"
#include "mime/mimepart.h"

namespace mime {

namespace {

// Base64 output lines carry 54 input bytes (72 characters).
constexpr std::size_t kBase64LineBytes = 54;
// Without a head, an HTML body's own content type is looked for this far.
constexpr std::size_t kHtmlDeclarationWindow = 2048;

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Position of the first occurrence of needle (upper-case ASCII) in text,
// ignoring the letter case of text; npos when none.
std::size_t FindNoCase(std::string_view text, std::string_view needle) {
    if (needle.empty()) return 0;
    if (text.size() < needle.size()) return std::string_view::npos;
    const std::size_t last = text.size() - needle.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (UpperAscii(text[i]) != needle[0]) continue;
        std::size_t k = 1;
        while (k < needle.size() && UpperAscii(text[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

// True when the text, upper-cased and without double quotes and blanks,
// holds the http-equiv declaration of a content type.
bool DeclaresContentType(std::string_view text) {
    std::string squeezed;
    squeezed.reserve(text.size());
    for (char c : text)
        if (c != '"' && c != ' ') squeezed.push_back(UpperAscii(c));
    return squeezed.find("HTTP-EQUIV=CONTENT-TYPE") != std::string::npos;
}

// An HTML body that declares its own content type keeps its bytes: the
// declaration inside its head decides, else one near its start.
bool HtmlDeclaresContentType(std::string_view s) {
    std::size_t headEnd = FindNoCase(s, "</HEAD>");
    if (headEnd != std::string_view::npos) {
        std::string_view head = s.substr(0, headEnd);
        std::size_t headStart = FindNoCase(head, "<HEAD>");
        if (headStart != std::string_view::npos) head = head.substr(headStart + 6);
        if (DeclaresContentType(head)) return true;
    }
    return DeclaresContentType(s.substr(0, std::min(s.size(), kHtmlDeclarationWindow)));
}

// Appends the quoted-printable lines of one item, wrapped at width. An escape
// is never split: a line is cut before an "=" or before a blank, and the
// blank then starts the next line.
void AppendQuotedPrintable(std::string_view item, std::size_t width, std::vector<std::string>& out) {
    const std::string encoded = EncodeQuotedPrintableText(item);
    std::string_view rest = encoded;
    if (rest.empty()) {
        out.emplace_back();
        return;
    }
    while (!rest.empty()) {
        if (rest.size() < width) {
            out.emplace_back(rest);
            break;
        }
        // 1-based positions of the last "=" and blank at or before width; 0 for none.
        std::size_t e = LastPosAtOrBefore("=", rest, width);
        e = e == std::string_view::npos ? 0 : e + 1;
        std::size_t b = LastPosAtOrBefore(" ", rest, width);
        b = b == std::string_view::npos ? 0 : b + 1;
        std::size_t n = (e == 0 && b == 0) ? width : (b < e ? e - 1 : b - 1);
        if (n == 0) n = width;
        std::string line(rest.substr(0, n));
        rest.remove_prefix(n);
        if (!rest.empty()) line.push_back('=');
        out.push_back(std::move(line));
    }
}

}  // namespace

void TMimePart::UnpackBody() {
    FDecodedLines.Clear();
    std::string s;
    switch (FEncodingCode) {
    case ME_QUOTED_PRINTABLE:
        s = DecodeQuotedPrintable(FPartBody.Text());
        break;
    case ME_BASE64:
        s = DecodeBase64(FPartBody.Text());
        break;
    case ME_UU:
        for (std::string_view line : FPartBody) s += DecodeUULine(line);
        break;
    case ME_XX:
        for (std::string_view line : FPartBody) s += DecodeXXLine(line);
        break;
    case ME_7BIT:
    case ME_8BIT:
        s = FPartBody.Text();
        break;
    }

    if (FConvertCharset && FPrimaryCode == MP_TEXT) {
        bool isHtml = UpperCaseAscii(FSecondary) == "HTML";
        if (FForcedHTMLConvert || !isHtml || !HtmlDeclaresContentType(s))
            s = ConvertCharsetText(s, FCharsetCode, FTargetCharset);
    }

    FDecodedLines.Data() = std::move(s);
    FDecodedLines.SetPosition(0);
}

void TMimePart::PackBody() {
    if (FEncodingCode == ME_UU || FEncodingCode == ME_XX) SetEncoding("base64");
    FPartBody.Clear();
    FDecodedLines.SetPosition(0);
    std::string s = ReadTextFromStream(FDecodedLines, FDecodedLines.Size());

    if (FPrimaryCode == MP_MULTIPART || FPrimaryCode == MP_MESSAGE) {
        FPartBody.SetText(std::move(s));
        return;
    }

    if (FConvertCharset && FPrimaryCode == MP_TEXT && FEncodingCode != ME_7BIT)
        s = CharsetBOM(FCharsetCode) + ConvertCharsetText(s, FTargetCharset, FCharsetCode);

    if (FEncodingCode == ME_BASE64) {
        std::string_view rest = s;
        while (!rest.empty()) {
            std::string_view piece = rest.substr(0, kBase64LineBytes);
            rest.remove_prefix(piece.size());
            FPartBody.Add(EncodeBase64(piece));
        }
        return;
    }

    TLineList items;
    if (FPrimaryCode == MP_BINARY)
        items.Add(s);
    else
        items.SetText(std::move(s));

    // A width below 1 would never shorten the text; one byte per line is the
    // narrowest that still ends.
    const std::size_t width = static_cast<std::size_t>(std::max(FMaxLineLength, 1));
    std::vector<std::string> out;
    for (std::string_view item : items) {
        if (FEncodingCode == ME_QUOTED_PRINTABLE)
            AppendQuotedPrintable(item, width, out);
        else
            out.emplace_back(item);
    }
    // Binary data must not gain a line break at its end.
    if (FPrimaryCode == MP_BINARY && FEncodingCode == ME_QUOTED_PRINTABLE && !out.empty()) out.back().push_back('=');
    for (const std::string& line : out) FPartBody.Add(line);
    FDecodedLines.SetPosition(FDecodedLines.Size());
}

}  // namespace mime
