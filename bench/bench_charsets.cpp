// Prints the throughput of charset conversion on 64 MiB texts, with iconv and
// with the own coders.
#include <chrono>
#include <cstdio>
#include <string>

#include "mime/charsetconv.h"

namespace {

using mime::TMimeChar;

// Mostly ASCII with a sprinkling of upper-half bytes, like mail text.
std::string MakeText(std::size_t size, unsigned char firstHigh) {
  std::string text;
  text.reserve(size);
  std::uint32_t seed = 12345;
  while (text.size() < size) {
    seed = seed * 1103515245 + 12345;
    const unsigned r = (seed >> 16) & 0xFF;
    if (r < 40) text += static_cast<char>(firstHigh + (r % 64));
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

}  // namespace

int main() {
  constexpr std::size_t Size = 64u << 20;
  const std::string latin1 = MakeText(Size, 0xC0);
  const std::string cyrillic = MakeText(Size, 0xC0);  // 0xC0-0xFF are letters in windows-1251
  for (bool own : {false, true}) {
    mime::DisableIconv = own;
    const char* how = own ? "own coders" : "iconv";
    std::printf("-- ConvertCharsetText with %s\n", how);
    Measure("ISO-8859-1 -> UTF-8", latin1, TMimeChar::ISO_8859_1, TMimeChar::UTF_8);
    Measure("windows-1251 -> UTF-8", cyrillic, TMimeChar::CP1251, TMimeChar::UTF_8);
  }
  mime::DisableIconv = false;
  return 0;
}
