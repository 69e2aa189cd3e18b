// Arbitrary bytes and charset pairs through the charset converter, with iconv,
// with iconv disabled and with the library missing, and through the coders.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mime/charsetconv.h"
#include "mime/charsets.h"
#include "mime/codecs.h"
#include "mime/iconvbinding.h"

#include "fuzz/fuzz_support.h"

namespace {

bool IsUnicodeValue(std::uint32_t v) { return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); }

// UTF-8 in its strict form: shortest sequences of Unicode values, no 5- or
// 6-byte forms, no surrogates.
bool IsStrictUtf8(const std::string& s) {
  static constexpr std::uint32_t Least[] = {0, 0x80, 0x800, 0x10000};
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) continue;
    std::size_t more = 0;
    std::uint32_t v = 0;
    if ((c & 0xE0) == 0xC0) more = 1, v = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) more = 2, v = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) more = 3, v = c & 0x07;
    else return false;
    if (s.size() - i < more) return false;
    for (std::size_t k = 0; k < more; ++k) {
      const auto b = static_cast<unsigned char>(s[i++]);
      if ((b & 0xC0) != 0x80) return false;
      v = (v << 6) | (b & 0x3F);
    }
    if (v < Least[more] || !IsUnicodeValue(v)) return false;
  }
  return true;
}

// 16- or 32-bit units of a Unicode form: whole units, Unicode values only,
// surrogates in pairs. In a form that starts with a byte-order mark
// (marked), the mark decides the order.
bool HoldsUnicodeOnly(const std::string& s, std::size_t width, bool littleEndian, bool marked = false) {
  if (s.size() % width != 0) return false;
  const std::string_view head(s.data(), std::min(s.size(), width));
  if (marked && head == (width == 2 ? std::string_view("\xFF\xFE", 2) : std::string_view("\xFF\xFE\0\0", 4)))
    littleEndian = true;
  bool highBefore = false;
  for (std::size_t i = 0; i < s.size(); i += width) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < width; ++k)
      v = (v << 8) | static_cast<unsigned char>(s[littleEndian ? i + width - 1 - k : i + k]);
    const bool high = v >= 0xD800 && v <= 0xDBFF, low = v >= 0xDC00 && v <= 0xDFFF;
    if (width == 4 && !IsUnicodeValue(v)) return false;
    if (width == 2 && (low != highBefore)) return false;
    highBefore = width == 2 && high;
  }
  return !highBefore;
}

// Whether iconv's output in a Unicode form holds Unicode only; true for the
// other charsets.
bool UnicodeOutputIsValid(const std::string& out, mime::TMimeChar target) {
  using C = mime::TMimeChar;
  switch (target) {
    case C::UTF_8: return IsStrictUtf8(out);
    case C::UCS_2: return HoldsUnicodeOnly(out, 2, false);
    case C::UTF_16: return HoldsUnicodeOnly(out, 2, false, true);
    case C::UCS_2LE: case C::UTF_16LE: return HoldsUnicodeOnly(out, 2, true);
    case C::UCS_4: return HoldsUnicodeOnly(out, 4, false);
    case C::UTF_32: return HoldsUnicodeOnly(out, 4, false, true);
    case C::UCS_4LE: case C::UTF_32LE: return HoldsUnicodeOnly(out, 4, true);
    default: return true;
  }
}
}  // namespace

// Layout: source charset, target charset, flags, then the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  using mime::TMimeChar;
  const auto source = static_cast<TMimeChar>(data[0] % mime::MimeCharCount);
  const auto target = static_cast<TMimeChar>(data[1] % mime::MimeCharCount);
  const std::uint8_t flags = data[2];
  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);

  const int mode = flags % 3;  // 0 iconv, 1 disabled, 2 missing
  mime::DisableIconv = mode == 1;
  mime::SetIconvLibraryHidden(mode == 2);
  const bool transliterate = (flags & 4) != 0;
  mime::TReplacementTable replacements = mime::EmptyReplacementTable;
  if (flags & 8) replacements = {0x00E9, 0x0065, 0xD83D, 0x005F, 0x0041};

  const std::string out = mime::ConvertCharsetTextEx(text, source, target, replacements, transliterate);
  if (!(flags & 8) && source == target) Check(out == text);
  // Written by iconv, output in a Unicode form holds Unicode values only.
  else if (mode == 0) Check(UnicodeOutputIsValid(out, target));
  if (mode == 0) {
    // Conversions kept open since earlier inputs give what new ones give.
    mime::UnloadIconvLibrary();
    Check(mime::ConvertCharsetTextEx(text, source, target, replacements, transliterate) == out);
  }
  mime::ConvertCharsetText(out, target, source);
  mime::BestCharsetFor(text, source, {TMimeChar::ISO_8859_2, TMimeChar::UTF_7, target});

  // Transfer-encoded text decoded and converted, as a part body is.
  if (flags & 16) mime::ConvertCharsetText(mime::DecodeBase64(text), source, mime::SystemCharset());
  if (flags & 32) mime::ConvertCharsetText(mime::DecodeQuotedPrintable(text), source, mime::SystemCharset());

  // The coders on their own.
  Check(mime::TextToUcs2(text, source).size() % 2 == 0);
  Check(mime::Utf8ToUcs4(text).size() % 4 == 0);
  mime::Ucs4ToUtf8(text);
  const bool modified = (flags & 64) != 0;
  Check(mime::Utf7ToUcs2(text, modified).size() % 2 == 0);
  const std::string units = text.substr(0, text.size() & ~std::size_t{1});
  // UTF-7 written by the coder reads back to the same units.
  Check(mime::Utf7ToUcs2(mime::Ucs2ToUtf7(units, modified), modified) == units);
  mime::CharsetFromName(text);

  mime::DisableIconv = false;
  mime::SetIconvLibraryHidden(false);
  return 0;
}
