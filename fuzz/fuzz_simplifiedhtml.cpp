// The simplified forms of an HTML body, over arbitrary bytes: the form without styles
// differs from the text exactly when the text has styles, and the plain-text form is never
// longer than the text (so neither form can grow a body's memory). The unit is standard
// C++ and is compiled in here, since the fuzz build leaves the Qt program out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "viewer/bodydisplay/simplifiedhtml.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string unstyled = WithoutStyles(input);
    Check(HasStyles(input) == (unstyled != input));
    Check(unstyled.size() <= input.size());
    const std::string text = HtmlAsText(input);
    Check(text.size() <= input.size());
    if (input.find_first_of("<&\r\n\t\f ") == std::string_view::npos) Check(text == input);
    return 0;
}
