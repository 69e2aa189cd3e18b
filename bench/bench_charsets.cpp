// Prints the throughput of charset conversion on 64 MiB texts and the cost of
// one conversion of a short text (as in a header's encoded words), with iconv
// and with the own coders.
#include <chrono>
#include <cstdio>
#include <string>

#include "mime/charsetconv.h"
#include "mime/charsets.h"

namespace {

using mime::TMimeChar;

// Mostly ASCII with upper-half bytes, highPer256 of every 256 bytes on
// average: 40 is text in a language written mostly in the upper half, 3 is
// Western European mail with an accent now and then.
std::string MakeText(std::size_t size, unsigned char firstHigh, unsigned highPer256 = 40) {
  std::string text;
  text.reserve(size);
  std::uint32_t seed = 12345;
  while (text.size() < size) {
    seed = seed * 1103515245 + 12345;
    const unsigned r = (seed >> 16) & 0xFF;
    if (r < highPer256) text += static_cast<char>(firstHigh + (r % 64));
    else if (r < 40) text += static_cast<char>('a' + r % 26);
    else if (r < 70) text += ' ';
    else if (r < 72) text += '\n';
    else text += static_cast<char>('a' + r % 26);
  }
  return text;
}

void Measure(const char* label, const std::string& text, TMimeChar from, TMimeChar to) {
  std::size_t outSize = 0;
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    outSize = mime::ConvertCharsetText(text, from, to).size();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (s < best) best = s;
  }
  std::printf("%-44s %8.1f MB/s  (%zu -> %zu bytes)\n", label, text.size() / best / 1e6, text.size(), outSize);
}

// Many conversions of a text of about 20 bytes, in nanoseconds per call.
void MeasureShort(const char* label, const std::string& text, TMimeChar from, TMimeChar to) {
  constexpr int Calls = 200000;
  std::size_t outSize = 0;
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Calls; ++i) outSize += mime::ConvertCharsetText(text, from, to).size();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (s < best) best = s;
  }
  std::printf("%-44s %8.0f ns/call  (%zu bytes)\n", label, best / Calls * 1e9, text.size());
  if (outSize == 0) std::printf("(no output)\n");
}

// Names as encoded words and Content-Type lines carry them, from early and
// late entries of the name table; nanoseconds per lookup.
void MeasureNames() {
  const std::string names[] = {"utf-8", "iso-8859-1", "windows-1252", "koi8-r", "iso-2022-jp", "big5",
                               "ks_c_5601-1987", "x-unknown"};
  constexpr int Rounds = 100000;
  std::size_t sum = 0;
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Rounds; ++i)
      for (const std::string& name : names) sum += static_cast<std::size_t>(mime::CharsetFromName(name));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (s < best) best = s;
  }
  std::printf("%-44s %8.0f ns/call  (%zu)\n", "CharsetFromName", best / (Rounds * std::size(names)) * 1e9, sum);
}

}  // namespace

int main() {
  constexpr std::size_t Size = 64u << 20;
  const std::string latin1 = MakeText(Size, 0xC0);
  const std::string western = MakeText(Size, 0xC0, 3);
  const std::string cyrillic = MakeText(Size, 0xC0);  // 0xC0-0xFF are letters in windows-1251
  for (bool own : {false, true}) {
    mime::DisableIconv = own;
    const char* how = own ? "own coders" : "iconv";
    std::printf("-- ConvertCharsetText with %s\n", how);
    Measure("ISO-8859-1 -> UTF-8", latin1, TMimeChar::ISO_8859_1, TMimeChar::UTF_8);
    Measure("ISO-8859-1 -> UTF-8, an accent now and then", western, TMimeChar::ISO_8859_1, TMimeChar::UTF_8);
    Measure("windows-1251 -> UTF-8", cyrillic, TMimeChar::CP1251, TMimeChar::UTF_8);
    MeasureShort("short ISO-8859-1 -> UTF-8", "Gr\xFC\xDF" "e aus K\xF6ln, Ren\xE9", TMimeChar::ISO_8859_1,
                 TMimeChar::UTF_8);
    MeasureShort("short windows-1251 -> UTF-8", "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0 2024 \xE3.",
                 TMimeChar::CP1251, TMimeChar::UTF_8);
    MeasureShort("short ISO-2022-JP -> UTF-8", "\x1B$B$3$s$K$A$O\x1B(B abc", TMimeChar::ISO_2022_JP,
                 TMimeChar::UTF_8);
    MeasureShort("short UTF-8 -> ISO-8859-1", "Gr\xC3\xBC\xC3\x9F aus K\xC3\xB6ln", TMimeChar::UTF_8,
                 TMimeChar::ISO_8859_1);
    MeasureShort("short UTF-8 -> UTF-16", "Gr\xC3\xBC\xC3\x9F aus K\xC3\xB6ln", TMimeChar::UTF_8,
                 TMimeChar::UTF_16);
  }
  mime::DisableIconv = false;
  MeasureNames();
  return 0;
}
