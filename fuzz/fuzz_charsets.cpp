// Arbitrary bytes and charset pairs through the charset converter, with iconv,
// with iconv disabled and with the library missing, and through the coders.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mime/charsetconv.h"
#include "mime/charsets.h"
#include "mime/codecs.h"
#include "mime/iconvbinding.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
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
