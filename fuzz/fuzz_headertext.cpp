// The header text helpers over arbitrary bytes: addresses, quotes, token cutting
// and unfolding of header lines. (Parameters have their own target.)
#include "mime/headertext.h"

#include "fuzz/fuzz_support.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);

    // First line: a search text; the rest: an address list.
    const auto [name, value] = FirstLineAndRest(in);
    Check(mime::AngleBracketText(in).size() <= size);
    Check(mime::AddressDisplayName(in).size() <= size);
    Check(mime::UnquoteText(in, '"').size() <= size);
    Check(mime::ReplaceAllText(in, name, "").size() <= size);

    std::string_view rest = value;
    std::size_t taken = 0;
    while (!rest.empty()) {
        const std::size_t before = rest.size();
        taken += mime::FetchOutsideQuotes(rest, ",", "\"").size();
        Check(rest.size() < before);
    }
    Check(taken <= value.size());

    // Unfolding walks every line exactly once and never reads past the end.
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= size;) {
        const auto end = in.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(in.substr(start));
            break;
        }
        lines.push_back(in.substr(start, end - start));
        start = end + 1;
    }
    std::size_t index = 0;
    while (index < lines.size()) {
        const std::size_t before = index;
        mime::UnfoldHeaderLine(lines, index);
        Check(index > before && index <= lines.size());
    }
    return 0;
}
