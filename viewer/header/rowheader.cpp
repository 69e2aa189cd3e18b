#include "viewer/header/rowheader.h"

#include <string>

#include "mime/mimeinln.h"
#include "viewer/common/qtext.h"

namespace {

// Whether an encoded word, from "=?" to "?=", is one that the library decodes: exactly one
// encoding letter, B or Q in either case, after the charset.
bool DecodedWord(std::string_view word) {
    const std::string_view inside = word.substr(2, word.size() - 4);
    const size_t k = inside.find('?');
    if (k == std::string_view::npos || inside.size() < k + 3 || inside[k + 2] != '?') return false;
    const char letter = inside[k + 1];
    return letter == 'B' || letter == 'b' || letter == 'Q' || letter == 'q';
}

}  // namespace

bool RowHeader::AcceptLine(std::string_view line) {
    if (IsValidUtf8(line)) return TMessHeader::AcceptLine(line);
    // The bytes of an encoded word are in the word's own charset, which its decoding reads;
    // only the text outside the words that the library decodes, found as it finds them, is
    // read here.
    std::string read;
    read.reserve(line.size() + line.size() / 4);
    bool rawOutside = false;
    const auto appendText = [&](std::string_view text) {
        if (IsValidUtf8(text)) {
            read += text;
            return;
        }
        read += Utf8TextIn(std::string(text), FRawByteCharset);
        rawOutside = true;
    };
    size_t textStart = 0;
    size_t searchFrom = 0;
    for (;;) {
        const size_t start = line.find("=?", searchFrom);
        if (start == std::string_view::npos) break;
        const size_t end = mime::FindInlineWordEnd(line, start);
        if (end == std::string_view::npos) break;
        const std::string_view word = line.substr(start, end + 2 - start);
        searchFrom = end + 2;
        if (!DecodedWord(word)) continue;  // read with the text around it
        appendText(line.substr(textStart, start - textStart));
        read += word;
        textStart = searchFrom;
    }
    appendText(line.substr(textStart));
    const bool kept = TMessHeader::AcceptLine(read);
    FHadRawBytes = FHadRawBytes || (kept && rawOutside);
    return kept;
}

void RowHeader::Reset() {
    TMessHeader::Reset();
    FHadRawBytes = false;
}
