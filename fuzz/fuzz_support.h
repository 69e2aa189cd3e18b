// What the fuzz targets share: a check that stops the run, and the split of an input
// into a first line and the rest.
#pragma once

#include <cstdlib>
#include <string_view>
#include <utility>

// Aborts, which libFuzzer reports as a crash with the input that caused it.
inline void Check(bool ok) {
    if (!ok) std::abort();
}

// The text before the first line break (empty when there is none) and the text after it
// (the whole input when there is none).
inline std::pair<std::string_view, std::string_view> FirstLineAndRest(std::string_view in) {
    const auto nl = in.find('\n');
    if (nl == std::string_view::npos) return {std::string_view(), in};
    return {in.substr(0, nl), in.substr(nl + 1)};
}
