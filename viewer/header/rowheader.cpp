#include "viewer/header/rowheader.h"

#include <string>
#include <vector>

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

// The line cut into the stretches outside and inside the encoded words that the library
// decodes, found as the library finds them; odd positions hold words, even ones the text
// between them (possibly empty).
std::vector<std::string_view> SplitAtEncodedWords(std::string_view line) {
    std::vector<std::string_view> pieces;
    size_t textStart = 0;
    size_t searchFrom = 0;
    for (;;) {
        const size_t start = line.find("=?", searchFrom);
        if (start == std::string_view::npos) break;
        const size_t end = mime::FindInlineWordEnd(line, start);
        if (end == std::string_view::npos) break;
        const std::string_view word = line.substr(start, end + 2 - start);
        searchFrom = end + 2;
        if (!DecodedWord(word)) continue;  // stays in the text around it
        pieces.push_back(line.substr(textStart, start - textStart));
        pieces.push_back(word);
        textStart = searchFrom;
    }
    pieces.push_back(line.substr(textStart));
    return pieces;
}

}  // namespace

bool RowHeader::AcceptLine(std::string_view line) {
    if (IsValidUtf8(line)) return TMessHeader::AcceptLine(line);
    // The bytes of an encoded word are in the word's own charset, which its decoding reads;
    // only the text outside the words is read here.
    const std::vector<std::string_view> pieces = SplitAtEncodedWords(line);
    std::string read;
    read.reserve(line.size() + line.size() / 2);
    bool rawOutside = false;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i % 2 == 1 || IsValidUtf8(pieces[i])) {
            read += pieces[i];
            continue;
        }
        read += Utf8TextIn(std::string(pieces[i]), FRawByteCharset);
        rawOutside = true;
    }
    const bool kept = TMessHeader::AcceptLine(read);
    FHadRawBytes = FHadRawBytes || (kept && rawOutside);
    return kept;
}

void RowHeader::Reset() {
    TMessHeader::Reset();
    FHadRawBytes = false;
}
