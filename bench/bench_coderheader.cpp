// Figures for expanding stored attachment names: short typical names, and one long
// text of many words to show that the work grows linearly.
#include <chrono>
#include <cstdio>
#include <string>

#include "mime/coderheader.h"
#include "mime/codermime.h"

namespace {

// Runs f once and returns its wall time in seconds on the steady clock.
template <typename F>
double Seconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    const std::string name = "=?ISO-8859-1?Q?Rechnung_f=FCr_M=E4rz?= =?ISO-8859-1?B?LnBkZg==?=";
    size_t sink = 0;
    const int rounds = 200000;
    // The same two-word name is expanded 200,000 times. Output sizes go into sink, so every result
    // is used.
    const double shortTime = Seconds([&] {
        for (int i = 0; i < rounds; ++i) sink += mime::ExpandEncodedWords(name).size();
    });
    std::printf("short names: %.0f names/s\n", rounds / shortTime);

    // Each word is 22 bytes. Ten times the words should take about ten times as long if the work
    // grows linearly.
    for (int words : {10000, 100000}) {
        std::string text;
        for (int i = 0; i < words; ++i) text += "=?ISO-8859-1?B?QUJD?= ";
        const double t = Seconds([&] { sink += mime::ExpandEncodedWords(text).size(); });
        std::printf("%d words (%zu bytes): %.2f ms, %.1f MB/s\n", words, text.size(), t * 1e3, text.size() / t / 1e6);
    }

    std::string base64;
    // One million "QUJD" groups make 4,000,000 bytes of base64 without line breaks.
    for (int i = 0; i < 1000000; ++i) base64 += "QUJD";
    mime::TDecoderMIME decoder;
    const double t = Seconds([&] { sink += decoder.DecodeToString(base64).size(); });
    std::printf("base64 decoder: %.1f MB/s of text\n", base64.size() / t / 1e6);
    // The exit status is 1 only when every output was empty.
    return sink == 0;
}
