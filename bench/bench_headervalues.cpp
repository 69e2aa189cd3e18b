// Prints how long the header value parsers take on 1 MB values: Date texts made
// of many tokens, and values of many encoded words or unfinished openings.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mime/maildates.h"
#include "mime/mimeinln.h"

namespace {

// Runs f once and returns its wall time in milliseconds.
template <class F>
double Milliseconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Whole pieces are appended until at least bytes are reached, so the result can overshoot by less
// than one piece; the reserve covers that.
std::string Repeat(const std::string& piece, size_t bytes) {
    std::string out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes) out += piece;
    return out;
}

}  // namespace

int main() {
    // TZ is set before any date is parsed, so every run sees the same time zone.
    setenv("TZ", "Europe/Berlin", 1);
    // One MiB, 1,048,576 bytes, the size of each test value.
    const size_t mb = 1 << 20;
    struct Case {
        const char* name;
        std::string value;
    };
    // Many well-formed dates, a run of dash-separated fragments, and one token of a megabyte with
    // no blanks.
    const Case dates[] = {
        {"date, 1 MB of tokens", Repeat("Tue, 5 Mar 2019 14:03:07 +0100 ", mb)},
        {"date, 1 MB of dashes", Repeat("5-Mar-", mb)},
        {"date, 1 MB without blanks", Repeat("x", mb)},
    };
    for (const Case& c : dates) {
        double result = 0;
        const double ms = Milliseconds([&] { result = mime::ParseMailDate(c.value); });
        std::printf("%-42s %8.2f ms (%.5f)\n", c.name, ms, result);
    }
    // "=?a?b " opens encoded words that are never closed. The last case is one word whose text is
    // a whole megabyte.
    const Case values[] = {
        {"encoded words, 1 MB of Q words", Repeat("=?UTF-8?Q?caf=C3=A9_au_lait?= ", mb)},
        {"encoded words, 1 MB of B words", Repeat("=?ISO-8859-1?B?Y2Fm6Q==?= ", mb)},
        {"encoded words, 1 MB of unfinished words", Repeat("=?a?b ", mb)},
        {"encoded words, 1 MB of plain text", Repeat("plain text ", mb)},
        {"encoded words, one 1 MB word", "=?UTF-8?Q?" + Repeat("ab_", mb) + "?="},
    };
    for (const Case& c : values) {
        size_t size = 0;
        const double ms = Milliseconds(
            [&] { size = mime::DecodeInlineWords(c.value, mime::TMimeChar::UTF_8).size(); });
        std::printf("%-42s %8.2f ms (%zu bytes out)\n", c.name, ms, size);
    }
    return 0;
}
