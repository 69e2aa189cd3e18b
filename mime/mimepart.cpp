#include "mime/mimepart.h"

#include <stdexcept>

namespace mime {

TMimePart::TMimePart() : FCharsetCode(TMimeChar::ISO_8859_1), FTargetCharset(TMimeChar::UTF_8) {
    FDefaultCharset = "UTF-8";
}

TMimePart::~TMimePart() { DropParts(); }

void TMimePart::Reset() {}

int TMimePart::PartCount() const { return static_cast<int>(FPartList.size()); }

TMimePart* TMimePart::PartAt(int index) const {
    if (index < 0) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    if (static_cast<std::size_t>(index) >= FPartList.size()) return nullptr;
    return FPartList[static_cast<std::size_t>(index)].get();
}

void TMimePart::DropParts() { FPartList.clear(); }

TMimePart& TMimePart::AppendPart() {
    auto part = std::make_unique<TMimePart>();
    part->FDefaultCharset = FDefaultCharset;
    part->FMaxSubLevel = FMaxSubLevel;
    part->FSubLevel = FSubLevel + 1;
    FPartList.push_back(std::move(part));
    return *FPartList.back();
}

void TMimePart::ParseLines() {}
void TMimePart::ParseOwnLines(std::vector<TMimePart*>&) {}
void TMimePart::ReadHeaderFields() {}

bool TMimePart::BelowMaxSubLevel() const {
    return FSubLevel < kMimeNestingLimit && (FMaxSubLevel == -1 || FSubLevel < FMaxSubLevel);
}

bool TMimePart::IsAttachStartLine(std::string_view) { return false; }
void TMimePart::SetPrimary(std::string_view value) { FPrimary = value; }
void TMimePart::SetEncoding(std::string_view value) { FEncoding = value; }
void TMimePart::SetCharset(std::string_view value) {
    if (!value.empty()) FCharset = value;
}
void TMimePart::UnpackBody() {}
void TMimePart::PackBody() {}

}  // namespace mime
