#include "viewer/header/rowheader.h"

#include <string>

#include "viewer/common/qtext.h"

bool RowHeader::AcceptLine(std::string_view line) {
    if (IsValidUtf8(line)) return TMessHeader::AcceptLine(line);
    const bool kept = TMessHeader::AcceptLine(Utf8TextIn(std::string(line), FRawByteCharset));
    FHadRawBytes = FHadRawBytes || kept;
    return kept;
}

void RowHeader::Reset() {
    TMessHeader::Reset();
    FHadRawBytes = false;
}
