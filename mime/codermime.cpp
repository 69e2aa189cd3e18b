/*
 * Sets up the base64 decoders: a compile-time value table built from MimeAlphabet goes into each
 * TDecoderMIME, and the line-by-line variant carries an incomplete group over to the next
 * DecodeText call.
 */
#include "mime/codermime.h"

namespace mime {

namespace {

constexpr TDecoder4to3::TValueTable MakeMimeValueTable() {
    TDecoder4to3::TValueTable table{};
    TDecoder4to3::BuildValueTable(MimeAlphabet, table);
    return table;
}

}  // namespace

// Built at compile time, so it is complete before any decoder can exist.
constexpr TDecoder4to3::TValueTable MimeValueTable = MakeMimeValueTable();

TDecoderMIME::TDecoderMIME() {
    FValueTable = MimeValueTable;
    FAlphabet = std::string(MimeAlphabet);
    FFillChar = '=';
}

void TDecoderMIMELineByLine::DecodeText(const std::string& text, size_t start, int64_t limit) {
    std::string joined = std::move(FPendingChars);
    FPendingChars.clear();
    joined += text;
    // For example, 3 pending plus 6 new characters make 9; 9 % 4 leaves 1 character held back, and
    // 8 decode.
    const size_t rest = joined.size() % 4;
    if (rest != 0) {
        FPendingChars.assign(joined, joined.size() - rest, rest);
        joined.resize(joined.size() - rest);
    }
    TDecoder4to3::DecodeText(joined, start, limit);
}

}  // namespace mime
