// The bounds on HTML handed to Qt, over arbitrary bytes: the shared form agrees with the
// plain one, a text without markup or digits comes back as it was, lowered lengths are
// within the limit (bounding them again changes nothing), and lengths scaled by nothing
// stay as they were. The units are standard C++ and are compiled in here, since the fuzz
// build leaves the Qt program out.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "viewer/bodydisplay/cssbounds.cpp"
#include "viewer/bodydisplay/htmlbounds.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string bounded = htmlbounds::BoundHtml(input);
    const auto shared = std::make_shared<const std::string>(input);
    const auto boundedShared = htmlbounds::BoundHtml(shared);
    Check(*boundedShared == bounded);
    Check((boundedShared == shared) == (bounded == input));
    if (input.find_first_of("<0123456789") == std::string_view::npos) Check(bounded == input);
    const std::string css = htmlbounds::BoundCssLengths(input);
    Check(htmlbounds::BoundCssLengths(css) == css);
    Check(htmlbounds::ScaleBoxLengths(input, 1, false) == input);
    (void)htmlbounds::ScaleBoxLengths(input, 0.5, false);
    (void)htmlbounds::ScaleBoxLengths(input, 0, true);
    htmlbounds::StyleSheetFacts facts;
    facts.Add(input);
    (void)facts.For("p", input.substr(0, 8), input.substr(0, 64));
    return 0;
}
