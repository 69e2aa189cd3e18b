/*
 * Reads and writes the top-level header fields of a mail message. TMessHeader::ReadLines unfolds
 * lines until the header block ends, lets AcceptLine store the known fields and keeps the rest as
 * custom headers; WriteLines puts encoded header lines in front of a line list. TMimeMess owns the
 * raw lines, the header and the root part; ParseMessage reads the header from the lines, then
 * gives the part a copy of them to parse.
 */
#include "mime/mimemess.h"

#include <ctime>

#include "mime/charsets.h"
#include "mime/headertext.h"
#include "mime/maildates.h"
#include "mime/mimeinln.h"

namespace mime {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) { return StartsWithTextAscii(text, prefix); }

// The current local date and time as days since 30 December 1899.
TDateTime LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // When localtime_r fails, local stays zeroed and the offset is 0, so the time reads as UTC.
    localtime_r(&now, &local);
    constexpr double kUnixEpochDays = 25569.0;  // 1 January 1970
    // The offset turns UTC seconds into local seconds before they become days: 12:00 UTC at +0100
    // is 46800 s, so 25569 + 46800/86400, about 25569.54.
    return kUnixEpochDays + static_cast<double>(now + local.tm_gmtoff) / 86400.0;
}

// The priority a whole number expresses; numbers too long to read give unknown.
TMessPriority PriorityOfNumber(std::string_view digits) {
    // Leading zeros are skipped: "003" reads as 3 (normal), while "10" keeps two digits and gives
    // unknown.
    std::size_t start = digits.find_first_not_of('0');
    if (start == std::string_view::npos) return MP_unknown;  // zero
    digits.remove_prefix(start);
    if (digits.size() > 1) return MP_unknown;
    switch (digits[0]) {
    case '1':
    case '2':
        return MP_high;
    case '3':
        return MP_normal;
    case '4':
    case '5':
        return MP_low;
    default:
        return MP_unknown;
    }
}

}  // namespace

TMessHeader::TMessHeader() : FCharsetCode(SystemCharset()) {}

TMessHeader::~TMessHeader() = default;

// FCharsetCode and the three raw priority values stay as they are; ReadLines clears the latter
// itself.
void TMessHeader::Reset() {
    FFrom.clear();
    FToList.Clear();
    FCCList.Clear();
    FSubject.clear();
    FOrganization.clear();
    FCustomHeaders.Clear();
    FDate = 0;
    FXMailer.clear();
    FReplyTo.clear();
    FMessageID.clear();
    FPriority = MP_unknown;
}

void TMessHeader::ReadLines(const TLineList& lines) {
    Reset();
    FPriorityValue = FXPriorityValue = FXMsMailPriorityValue = MP_unknown;
    std::size_t i = 0;
    // The same end as the root part's header block (TMimePart::ParseLines).
    while (i < lines.Count() && !CannotBeHeaderLine(lines[i])) {
        // The loop moves forward only through UnfoldHeaderLine, which is handed i; a folded field
        // arrives as one line.
        std::string line = UnfoldHeaderLine(lines, i);
        if (line.empty()) break;
        // For repeated fields the last one wins, except To and CC, whose lines add to their lists.
        if (!AcceptLine(line)) FCustomHeaders.Add(line);
    }
    // Priority wins over X-Priority, which wins over X-MSMail-Priority, whatever order the lines
    // came in.
    if (FPriorityValue != MP_unknown)
        FPriority = FPriorityValue;
    else if (FXPriorityValue != MP_unknown)
        FPriority = FXPriorityValue;
    else
        FPriority = FXMsMailPriorityValue;
}

void TMessHeader::AddAddresses(std::string_view value, TLineList& list) const {
    while (!value.empty()) {
        // Commas inside double quotes do not split, so a quoted display name holding a comma stays
        // one address; empty pieces such as between ", ," are dropped.
        std::string piece = DecodeInlineWords(TrimWhiteSpace(FetchOutsideQuotes(value, ",", "\"")), FCharsetCode);
        if (!piece.empty()) list.Add(piece);
    }
}

bool TMessHeader::AcceptLine(std::string_view line) {
    // The prefix length includes the colon ("SUBJECT:" is 8); a field with a blank before its
    // colon matches no prefix and becomes a custom header.
    auto valueAfter = [line](std::size_t prefixLength) { return TrimWhiteSpace(line.substr(prefixLength)); };

    if (StartsWithNoCase(line, "X-MAILER:"))
        FXMailer = valueAfter(9);
    else if (StartsWithNoCase(line, "FROM:"))
        FFrom = DecodeInlineWords(valueAfter(5), FCharsetCode);
    else if (StartsWithNoCase(line, "SUBJECT:"))
        FSubject = DecodeInlineWords(valueAfter(8), FCharsetCode);
    else if (StartsWithNoCase(line, "ORGANIZATION:"))
        FOrganization = DecodeInlineWords(valueAfter(13), FCharsetCode);
    else if (StartsWithNoCase(line, "TO:"))
        AddAddresses(valueAfter(3), FToList);
    else if (StartsWithNoCase(line, "CC:"))
        AddAddresses(valueAfter(3), FCCList);
    else if (StartsWithNoCase(line, "DATE:"))
        FDate = ParseMailDate(valueAfter(5));
    else if (StartsWithNoCase(line, "REPLY-TO:"))
        FReplyTo = DecodeInlineWords(valueAfter(9), FCharsetCode);
    else if (StartsWithNoCase(line, "MESSAGE-ID:"))
        FMessageID = AngleBracketText(valueAfter(11));
    else if (StartsWithNoCase(line, "PRIORITY:"))
        FPriorityValue = PriorityOf(line);
    else if (StartsWithNoCase(line, "X-PRIORITY:"))
        FXPriorityValue = PriorityOf(line);
    else if (StartsWithNoCase(line, "X-MSMAIL-PRIORITY:"))
        FXMsMailPriorityValue = PriorityOf(line);
    else if (StartsWithNoCase(line, "MIME-VERSION:") || StartsWithNoCase(line, "CONTENT-TYPE:") ||
             StartsWithNoCase(line, "CONTENT-DESCRIPTION:") || StartsWithNoCase(line, "CONTENT-DISPOSITION:") ||
             StartsWithNoCase(line, "CONTENT-ID:") || StartsWithNoCase(line, "CONTENT-TRANSFER-ENCODING:")) {
        // Read by the root part; recognised here only to stay out of CustomHeaders.
    } else
        return false;
    return true;
}

TMessPriority TMessHeader::PriorityOf(std::string_view line) {
    std::string word = TextBeforeSeparator(TrimWhiteSpace(TextAfterSeparator(line, ":")), " ");
    // "X-Priority: 3 (Normal)" has first word "3" and gives normal; words are compared
    // lower-cased, so "High" gives high.
    if (!word.empty() && word.find_first_not_of("0123456789") == std::string::npos) return PriorityOfNumber(word);
    word = LowerCaseAscii(word);
    if (word == "urgent" || word == "high" || word == "highest") return MP_high;
    if (word == "normal" || word == "medium") return MP_normal;
    if (word == "low" || word == "lowest" || word == "no-priority" || word == "non-urgent") return MP_low;
    return MP_unknown;
}

void TMessHeader::WriteLines(TLineList& lines) {
    // A missing date is set to now on the header itself, so later writes repeat the same date.
    if (FDate == 0) FDate = LocalNow();

    auto addressLine = [this](const TLineList& list) {
        std::string text;
        for (std::string_view address : list) {
            std::string formatted = EncodeHeaderAddress(address, FCharsetCode);
            if (text.empty())
                text = std::move(formatted);
            else
                text += ", " + formatted;
        }
        return text;
    };

    TLineList out;
    out.Add("From: " + EncodeHeaderAddress(FFrom, FCharsetCode));
    if (std::string to = addressLine(FToList); !to.empty()) out.Add("To: " + to);
    if (!FSubject.empty()) out.Add("Subject: " + EncodeHeaderText(FSubject, FCharsetCode));
    out.Add("Date: " + FormatMailDate(FDate));
    if (std::string cc = addressLine(FCCList); !cc.empty()) out.Add("CC: " + cc);
    if (!FOrganization.empty()) out.Add("Organization: " + EncodeHeaderText(FOrganization, FCharsetCode));
    out.Add("MIME-Version: 1.0 (produced by " + std::string(kMimeProducerName) + ")");
    out.Add("X-mailer: " + (FXMailer.empty() ? std::string(kDefaultXMailer) : FXMailer));
    if (!FMessageID.empty()) out.Add("Message-ID: <" + TrimWhiteSpace(FMessageID) + ">");
    if (!FReplyTo.empty()) out.Add("Reply-To: " + AngleBracketText(FReplyTo));
    // Normal and unknown priorities write no priority field; high and low each write all three
    // forms.
    if (FPriority == MP_high) {
        out.Add("Priority: urgent");
        out.Add("X-Priority: 1");
        out.Add("X-MSMAIL-Priority: High");
    } else if (FPriority == MP_low) {
        out.Add("Priority: non-urgent");
        out.Add("X-Priority: 5");
        out.Add("X-MSMAIL-Priority: low");
    }
    for (std::string_view line : FCustomHeaders)
        if (!line.empty()) out.Add(line);

    // The new header lines go before whatever the list held, and the combined list replaces it.
    out.AppendFrom(lines, 0, lines.Count());
    lines = std::move(out);
}

TMimeMess::TMimeMess() : TMimeMess(TMessHeader::MessHeaderClass<TMessHeader>()) {}

TMimeMess::TMimeMess(TMessHeaderClass headerClass)
    : FMessagePart(std::make_unique<TMimePart>()),
      FLines(std::make_unique<TLineList>()),
      FHeader(headerClass()) {}

std::unique_ptr<TMimeMess> TMimeMess::CreateForHeaderClass(TMessHeaderClass headerClass) {
    return std::make_unique<TMimeMess>(headerClass);
}

// The owned objects are released in this fixed order: root part, header, then lines.
TMimeMess::~TMimeMess() {
    FMessagePart.reset();
    FHeader.reset();
    FLines.reset();
}

void TMimeMess::Reset() {
    FMessagePart->Reset();
    FLines->Clear();
    FHeader->Reset();
}

void TMimeMess::ParseMessage() {
    // FLines must be filled before this call; the root part then parses its own copy, header lines
    // included.
    FHeader->Reset();
    FHeader->ReadLines(*FLines);
    FMessagePart->Lines() = *FLines;
    FMessagePart->ParseLines();
}

}  // namespace mime
