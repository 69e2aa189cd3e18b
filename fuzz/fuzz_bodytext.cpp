// The body display's text work over arbitrary bytes: the content type of a header block,
// the body text of decoded bytes with its NUL bytes shown, the merge of HTML documents and
// the places where a long HTML text may be cut, plus the field cutter under them. The units
// are standard C++ and are compiled in here, since the fuzz build leaves the Qt program out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/bodydisplay/bodytext.cpp"
#include "viewer/bodydisplay/htmlcuts.cpp"
#include "viewer/common/parsertools.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first byte picks a separator length for the field cutter.
    const size_t sepLength = size ? (data[0] % 8) : 0;
    const std::string_view separator = input.substr(size ? 1 : 0, sepLength);
    const std::string_view text = input.substr(std::min(size, 1 + sepLength));
    const int count = DelimitedFieldCount(text, separator);
    const auto fields = DelimitedFields(text, separator);
    if (static_cast<size_t>(count) != fields.size()) __builtin_trap();
    if (count <= 64)
        for (int i = 0; i <= count + 1; ++i)
            if (DelimitedField(text, separator, i) != (i >= 1 && i <= count ? fields[i - 1] : std::string_view()))
                __builtin_trap();

    const std::string body = BodyTextOf(input);
    if (TakeBodyText(std::string(input)) != body) __builtin_trap();
    if (PrepareHtmlBody(std::string(body)) != PrepareHtmlBody(std::string_view(body))) __builtin_trap();
    (void)LooksLikeHtml(input);
    // Every NUL shows as the three bytes of U+FFFD; nothing else changes.
    const std::string shown = ShowNulBytes(body);
    const size_t nuls = static_cast<size_t>(std::count(body.begin(), body.end(), '\0'));
    if (shown.find('\0') != std::string::npos || shown.size() != body.size() + 2 * nuls) __builtin_trap();

    // The cuts lie inside the text, in increasing order, each before a "<"; the first byte
    // picks a (small) piece length.
    size_t at = 0;
    for (const size_t cut : TopLevelCuts(input, size ? 1 + data[0] % 64 : 1).at) {
        if (cut <= at || cut >= size || input[cut] != '<') __builtin_trap();
        at = cut;
    }
    return 0;
}
