// Moving a part's body between its transfer-encoded lines (PartBody) and its
// decoded bytes (DecodedLines).
#include <algorithm>
#include <optional>
#include <vector>

#include "mime/charsetconv.h"
#include "mime/charsets.h"
#include "mime/codecs.h"
#include "mime/headertext.h"
#include "mime/htmldecl.h"
#include "mime/mimepart.h"

namespace mime {

namespace {

// Base64 output lines carry 54 input bytes (72 characters).
constexpr std::size_t kBase64LineBytes = 54;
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
    // The body as the message carries it. Lines that were not split from a
    // message's text (built one by one) have no line ends of their own and
    // are joined with CR LF, as a message on the wire would end them.
    std::string joined;
    std::string_view body;
    if (std::optional<std::string_view> exact = FPartBody.SourceBytes()) {
        body = *exact;
    } else {
        joined = FPartBody.Text();
        body = joined;
    }

    std::string s;
    switch (FEncodingCode) {
    case ME_QUOTED_PRINTABLE:
        s = DecodeQuotedPrintable(body);
        break;
    case ME_BASE64:
        s = DecodeBase64(body);
        break;
    case ME_UU:
        for (std::string_view line : FPartBody) s += DecodeUULine(line);
        break;
    case ME_XX:
        for (std::string_view line : FPartBody) s += DecodeXXLine(line);
        break;
    case ME_7BIT:
    case ME_8BIT:
        s = joined.empty() ? std::string(body) : std::move(joined);
        break;
    }

    if (FConvertCharset && FPrimaryCode == MP_TEXT) {
        bool isHtml = UpperCaseAscii(FSecondary) == "HTML";
        if (FForcedHTMLConvert || !isHtml || !HtmlDeclaresContentType(s))
            s = ConvertCharsetText(std::move(s), FCharsetCode, FTargetCharset);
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
