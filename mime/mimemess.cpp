#include "mime/mimemess.h"

namespace mime {

TMessHeader::TMessHeader() : FCharsetCode(TMimeChar::UTF_8) {}
TMessHeader::~TMessHeader() = default;
bool TMessHeader::AcceptLine(std::string_view) { return false; }
void TMessHeader::Reset() {}
void TMessHeader::WriteLines(TLineList&) {}
void TMessHeader::ReadLines(const TLineList&) {}
TMessPriority TMessHeader::PriorityOf(std::string_view) { return MP_unknown; }
void TMessHeader::AddAddresses(std::string_view, TLineList&) const {}

TMimeMess::TMimeMess() : TMimeMess(TMessHeader::MessHeaderClass<TMessHeader>()) {}

TMimeMess::TMimeMess(TMessHeaderClass headerClass)
    : FMessagePart(std::make_unique<TMimePart>()),
      FLines(std::make_unique<TLineList>()),
      FHeader(headerClass()) {}

std::unique_ptr<TMimeMess> TMimeMess::CreateForHeaderClass(TMessHeaderClass headerClass) {
    return std::make_unique<TMimeMess>(headerClass);
}

TMimeMess::~TMimeMess() {
    FMessagePart.reset();
    FHeader.reset();
    FLines.reset();
}

void TMimeMess::Reset() {}
void TMimeMess::ParseMessage() {}

}  // namespace mime
