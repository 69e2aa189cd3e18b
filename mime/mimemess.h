// A whole message: its raw lines, the decoded top-level header and the tree of
// parts under the root part.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "mime/lines.h"
#include "mime/mimepart.h"

#include "mime/maildates.h"

namespace mime {

enum TMessPriority : std::uint8_t { MP_unknown, MP_low, MP_normal, MP_high };

// Text of the X-mailer line that WriteLines writes when XMailer is empty, and
// the producer named in the comment of its MIME-Version line.
inline constexpr std::string_view kDefaultXMailer = "Caseway E-Mail Viewer";
inline constexpr std::string_view kMimeProducerName = "Caseway MIME library";

class TMessHeader;

// A "header class": makes a new header of some class derived from
// TMessHeader (the class's virtual constructor).
using TMessHeaderClass = std::unique_ptr<TMessHeader> (*)();

class TMessHeader {
public:
    // Empty texts and lists, Date 0, Priority MP_unknown, CharsetCode SystemCharset.
    TMessHeader();
    virtual ~TMessHeader();
    TMessHeader(const TMessHeader&) = delete;
    TMessHeader& operator=(const TMessHeader&) = delete;

    // The virtual constructor of a class: MessHeaderClass<TMyHeader>() is
    // the header class that TMimeMess::CreateForHeaderClass takes.
    template <class THeader>
    static TMessHeaderClass MessHeaderClass() {
        return []() -> std::unique_ptr<TMessHeader> { return std::make_unique<THeader>(); };
    }

    // Recognises one unfolded header line and stores what it holds; false for
    // a field it does not know (ReadLines then keeps the line in CustomHeaders).
    virtual bool AcceptLine(std::string_view line);
    // Empties every field but CharsetCode; Priority becomes MP_unknown.
    virtual void Reset();
    // Writes the fields as header lines at the front of lines. A Date of 0 is
    // first set to the current local time.
    virtual void WriteLines(TLineList& lines);

    // Reads the header block at the top of lines: up to the first empty line,
    // or to the first line that cannot be a header field (CannotBeHeaderLine).
    void ReadLines(const TLineList& lines);
    // The priority that a Priority, X-Priority or X-MSMail-Priority line expresses.
    static TMessPriority PriorityOf(std::string_view line);

    const std::string& From() const { return FFrom; }
    void SetFrom(std::string_view value) { FFrom = value; }
    TLineList& ToList() { return FToList; }
    const TLineList& ToList() const { return FToList; }
    TLineList& CCList() { return FCCList; }
    const TLineList& CCList() const { return FCCList; }
    const std::string& Subject() const { return FSubject; }
    void SetSubject(std::string_view value) { FSubject = value; }
    const std::string& Organization() const { return FOrganization; }
    void SetOrganization(std::string_view value) { FOrganization = value; }
    // Unfolded header lines that AcceptLine did not recognise, unchanged.
    TLineList& CustomHeaders() { return FCustomHeaders; }
    const TLineList& CustomHeaders() const { return FCustomHeaders; }
    // Local time; 0 means no date.
    TDateTime Date() const { return FDate; }
    void SetDate(TDateTime value) { FDate = value; }
    const std::string& XMailer() const { return FXMailer; }
    void SetXMailer(std::string_view value) { FXMailer = value; }
    const std::string& ReplyTo() const { return FReplyTo; }
    void SetReplyTo(std::string_view value) { FReplyTo = value; }
    // Without its angle brackets.
    const std::string& MessageID() const { return FMessageID; }
    void SetMessageID(std::string_view value) { FMessageID = value; }
    TMessPriority Priority() const { return FPriority; }
    void SetPriority(TMessPriority value) { FPriority = value; }
    // Charset that encoded words are decoded into and WriteLines encodes from.
    TMimeChar CharsetCode() const { return FCharsetCode; }
    void SetCharsetCode(TMimeChar value) { FCharsetCode = value; }

private:
    void AddAddresses(std::string_view value, TLineList& list) const;

    std::string FFrom;
    TLineList FToList;
    TLineList FCCList;
    std::string FSubject;
    std::string FOrganization;
    TLineList FCustomHeaders;
    TDateTime FDate = 0;
    std::string FXMailer;
    TMimeChar FCharsetCode;
    std::string FReplyTo;
    std::string FMessageID;
    TMessPriority FPriority = MP_unknown;
    TMessPriority FPriorityValue = MP_unknown;
    TMessPriority FXPriorityValue = MP_unknown;
    TMessPriority FXMsMailPriorityValue = MP_unknown;
};

class TMimeMess {
public:
    // A message whose header is a plain TMessHeader.
    TMimeMess();
    // A message whose header is made by headerClass.
    explicit TMimeMess(TMessHeaderClass headerClass);
    static std::unique_ptr<TMimeMess> CreateForHeaderClass(TMessHeaderClass headerClass);
    // Frees the part tree, then the header, then the lines.
    virtual ~TMimeMess();
    TMimeMess(const TMimeMess&) = delete;
    TMimeMess& operator=(const TMimeMess&) = delete;

    // Resets the root part, empties Lines and resets the header.
    virtual void Reset();
    // Reads the header from Lines, then gives the root part a copy of Lines
    // and parses it. Exceptions of the header readers pass through.
    void ParseMessage();

    TMimePart& MessagePart() { return *FMessagePart; }
    const TMimePart& MessagePart() const { return *FMessagePart; }
    // The raw message text, one line per item (TLineList::SetText splits a file's bytes).
    TLineList& Lines() { return *FLines; }
    const TLineList& Lines() const { return *FLines; }
    TMessHeader& Header() { return *FHeader; }
    const TMessHeader& Header() const { return *FHeader; }
    // The limits (kMimePartLimit, kMimeNestingLimit) that the last
    // ParseMessage met: where one was met, some parts hold lines left unsplit
    // (TMimePart::UnsplitBy).
    TSplitLimits LimitsMet() const { return FMessagePart->LimitsMet(); }

private:
    std::unique_ptr<TMimePart> FMessagePart;
    std::unique_ptr<TLineList> FLines;
    std::unique_ptr<TMessHeader> FHeader;
};

}  // namespace mime
