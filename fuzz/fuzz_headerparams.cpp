// Header parameters in plain and RFC 2231 form, and the charset that an HTML
// body declares, over arbitrary bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mime/charsets.h"
#include "mime/headerparams.h"
#include "mime/headertext.h"
#include "mime/htmldecl.h"

#include "fuzz/fuzz_support.h"

// Layout: a parameter name, a line break, then a header value; the whole
// input is also read as an HTML body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const auto [name, value] = FirstLineAndRest(in);

    // Joining sections and resolving escapes never makes the bytes longer.
    const mime::TExtendedParam extended = mime::ExtendedParamValue(value, name);
    Check(extended.Bytes.size() <= value.size());
    Check(extended.Found || (extended.Bytes.empty() && extended.Charset.empty()));
    const std::string bytes = mime::HeaderParamBytes(value, name);
    Check(bytes.size() <= value.size());
    const std::string plain = mime::HeaderParamValue(value, name);
    Check(plain.empty() ? bytes == extended.Bytes : bytes == plain);

    // Text is those bytes unless a named charset converted them; a UTF-8
    // character takes at most four bytes, and every charset at least one.
    const mime::TParamText text = mime::HeaderParamText(value, name, mime::TMimeChar::UTF_8);
    if (text.Converted)
        Check(plain.empty() && !extended.Charset.empty() && text.Text.size() <= 4 * bytes.size());
    else
        Check(text.Text == bytes);

    // A declared charset comes from a declaration and is one clean token.
    const std::string charset = mime::HtmlDeclaredCharset(in);
    if (!charset.empty()) {
        Check(mime::HtmlDeclaresContentType(in));
        Check(charset.size() <= size);
        for (const char c : charset)
            Check(!mime::IsWhiteSpaceByte(c) && std::string_view("\"';>/").find(c) == std::string_view::npos);
    }
    return 0;
}
