// Throughput of the body decoders on 64 MiB inputs (MB/s of encoded input).
#include "mime/codecs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

namespace {

// 64 MiB (67,108,864 bytes): the size both generated inputs aim at.
constexpr std::size_t kInputSize = std::size_t{64} << 20;

// Base64 body as mail carries it: 76-character lines ending in CR LF.
std::string MakeBase64Input() {
    std::mt19937 rng(1);
    // Every 57 raw bytes encode to one 76-character line, which is 78 bytes with CR LF. So
    // kInputSize / 78 lines of raw data, plus one spare line, give at least kInputSize bytes once
    // split.
    std::string raw(kInputSize / 78 * 57 + 57, '\0');
    for (char& c : raw) c = static_cast<char>(rng());
    const std::string flat = mime::EncodeBase64(raw);
    std::string out;
    out.reserve(flat.size() / 76 * 78 + 80);
    // Lines are copied 76 characters at a time until the output reaches the target.
    for (std::size_t i = 0; i < flat.size() && out.size() < kInputSize; i += 76) {
        out.append(flat, i, 76);
        out += "\r\n";
    }
    // The resize cuts any overshoot of the last line, so the timed input is at most 64 MiB.
    out.resize(std::min(out.size(), kInputSize));
    return out;
}

// Mostly-ASCII text with some accented letters, "=" signs and soft line breaks,
// the way a quoted-printable body in a Western European language looks.
std::string MakeQuotedPrintableInput() {
    static const char* const kWords[] = {"the",  "message", "=E9t=E9", "caf=E9", "and",   "price",
                                         "=3D",  "support", "ticket",  "na=EFve", "order", "reply",
                                         "with", "customer", "=C3=A9", "status", "is",    "open"};
    std::mt19937 rng(2);
    std::string out;
    out.reserve(kInputSize + 100);
    std::size_t lineLength = 0;
    while (out.size() < kInputSize) {
        const std::string word = kWords[rng() % std::size(kWords)];
        // A word that would push the line past 75 characters starts a new line first.
        if (lineLength + word.size() + 1 > 75) {
            // One break in four is a hard CR LF. The rest are soft "=" breaks, which the decoder
            // must join.
            out += (rng() % 4 == 0) ? "\r\n" : "=\r\n";
            lineLength = 0;
        }
        out += word;
        out += ' ';
        lineLength += word.size() + 1;
    }
    // The cut to exactly kInputSize may split the last word, even in the middle of an "=XX"
    // escape.
    out.resize(kInputSize);
    return out;
}

template <class F>
void Measure(const char* name, const std::string& input, F decode) {
    std::size_t outSize = 0;
    double best = 1e100;
    // Only the fastest of five runs counts. outSize comes from the last run.
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const std::string out = decode(input);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
        outSize = out.size();
    }
    // Throughput is encoded input bytes over the best time, in millions of bytes per second.
    std::printf("%-24s %8.1f MB/s  (input %zu bytes, output %zu bytes, best of 5)\n", name,
                static_cast<double>(input.size()) / best / 1e6, input.size(), outSize);
}

}  // namespace

int main() {
    const std::string base64 = MakeBase64Input();
    Measure("DecodeBase64", base64, [](const std::string& s) { return mime::DecodeBase64(s); });
    const std::string qp = MakeQuotedPrintableInput();
    Measure("DecodeQuotedPrintable", qp, [](const std::string& s) { return mime::DecodeQuotedPrintable(s); });
    return 0;
}
