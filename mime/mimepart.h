// One MIME part of a message with its nested parts: reading the part's header
// block into content fields, splitting its body into preamble, nested parts
// and epilogue, and moving the body between its transfer-encoded lines and
// its decoded bytes.
//
// Text fields are 8-bit strings holding the message's bytes. Primary,
// Secondary, Encoding and Disposition taken from header lines are upper-cased
// while their defaults are "text", "plain" and "8BIT": compare them ignoring
// letter case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mime/charsets.h"
#include "mime/lines.h"
#include "mime/stream.h"

namespace mime {

enum TMimePrimary : std::uint8_t { MP_TEXT, MP_MULTIPART, MP_MESSAGE, MP_BINARY };

enum TMimeEncoding : std::uint8_t { ME_7BIT, ME_8BIT, ME_QUOTED_PRINTABLE, ME_BASE64, ME_UU, ME_XX };

class TMimePart;

// Walk callback slot of a part; nothing in the library calls it.
using THookWalkPart = std::function<void(const TMimePart& Sender)>;

// Parts nested deeper than this are not split any further, whatever
// MaxSubLevel says: their body stays in PartBody as if MaxSubLevel had been
// reached. Real mail nests a handful of levels; the limit keeps hostile
// input from building trees that cost memory and time per level.
inline constexpr int kMimeNestingLimit = 200;

// ParseLines makes at most this many nested parts in the whole tree under the
// part it is called on, in document order. A multipart part that meets the
// limit keeps the rest of its body (from the next delimiter line to the
// closing one) in PartBody, and a message part its whole body, as if the
// nesting limit had been reached. Each part costs memory however little it
// holds, so a message made of a million empty parts must not make a million
// objects.
inline constexpr std::size_t kMimePartLimit = 10000;

// The limit that left lines of a part unsplit (TMimePart::UnsplitBy).
enum class TSplitLimit : std::uint8_t {
    None,
    Parts,    // kMimePartLimit was used up
    Nesting,  // kMimeNestingLimit, or the part's MaxSubLevel, was reached
};

// The limits that one ParseLines met anywhere in the tree it built.
struct TSplitLimits {
    bool Parts = false;
    bool Nesting = false;
    bool Any() const { return Parts || Nesting; }
    bool operator==(const TSplitLimits&) const = default;
};

class TMimePart {
public:
    TMimePart();
    ~TMimePart();
    TMimePart(const TMimePart&) = delete;
    TMimePart& operator=(const TMimePart&) = delete;

    // Clears the content fields, the lists other than Lines, DecodedLines,
    // the nested parts and what the last parse said of the limits;
    // TargetCharset, ConvertCharset and ForcedHTMLConvert go back to their
    // defaults. Keeps Lines, DefaultCharset, SubLevel, DigestEntry,
    // MaxSubLevel, MaxLineLength and OnWalkPart.
    void Reset();

    int PartCount() const;
    // The nested part at a 0-based index, owned by this part; nullptr when the
    // index is not below PartCount(). A negative index raises std::out_of_range.
    TMimePart* PartAt(int index) const;
    // Frees every nested part with its own nested parts.
    void DropParts();
    // A new nested part with this part's DefaultCharset and MaxSubLevel and a
    // SubLevel one deeper; this part owns it.
    TMimePart& AppendPart();

    // Splits Lines into Headers, the content fields, PartBody, PrePart,
    // PostPart and nested parts (each parsed in turn). Starts with Reset().
    // The header block ends at the first empty line, or before the first
    // line that cannot be a header field (CannotBeHeaderLine), which then
    // starts the body. Works without recursion, so any depth of input is
    // safe; makes at most kMimePartLimit nested parts.
    void ParseLines();
    // Sets the content fields from Headers; calling it again restores them
    // (also a FileName written by a caller).
    void ReadHeaderFields();

    // The limits that the last ParseLines on this part met in its tree; none
    // for a part that its parent parsed.
    TSplitLimits LimitsMet() const { return FLimitsMet; }
    // The limit that left lines of this part unsplit, or None. Those lines
    // are its PartBody: for a multipart part, from the delimiter line that
    // ended its last nested part (from the line after the first delimiter
    // when it has none) up to the closing delimiter line or the end of its
    // lines; for a message part, its whole body. A part with no such lines
    // (an empty body) says None.
    TSplitLimit UnsplitBy() const { return FUnsplitBy; }
    // Those lines as the message carries them, not decoded: every line end
    // as written, the last one's included (CR LF after lines that were added
    // one by one). Empty when UnsplitBy() is None. A caller can keep them as
    // one item, "the rest of the message".
    std::string UnsplitText() const;

    // True when MaxSubLevel is -1 or SubLevel is below it, and SubLevel is
    // below kMimeNestingLimit.
    bool BelowMaxSubLevel() const;
    // True when the line, upper-cased, begins with "BEGIN " and the text after
    // its first blank, trimmed, is not empty (the start of an inline UU file).
    static bool IsAttachStartLine(std::string_view line);

    // Replaces DecodedLines with the decoded body (transfer decoding, then
    // charset conversion of text into TargetCharset) and rewinds it. The body
    // is the bytes the message carries: every line end as written, NULs
    // included, and the line end before a delimiter line left to the
    // delimiter (TLineList::SourceBytes). Body lines that were added one by
    // one have no line ends of their own and are each ended with CR LF.
    void UnpackBody();
    // Rebuilds PartBody from the bytes of DecodedLines (left at its end).
    // UU and XX become base64.
    void PackBody();

    // Content fields. The setters of Primary, Encoding and Charset also set
    // the matching code; writing a code directly leaves its text alone.
    const std::string& Primary() const { return FPrimary; }
    void SetPrimary(std::string_view value);
    const std::string& Encoding() const { return FEncoding; }
    void SetEncoding(std::string_view value);
    const std::string& Charset() const { return FCharset; }
    // An empty name changes nothing; an unknown one gives ISO_8859_1.
    void SetCharset(std::string_view value);
    const std::string& DefaultCharset() const { return FDefaultCharset; }
    void SetDefaultCharset(std::string_view value) { FDefaultCharset = value; }
    TMimePrimary PrimaryCode() const { return FPrimaryCode; }
    void SetPrimaryCode(TMimePrimary value) { FPrimaryCode = value; }
    TMimeEncoding EncodingCode() const { return FEncodingCode; }
    void SetEncodingCode(TMimeEncoding value) { FEncodingCode = value; }
    TMimeChar CharsetCode() const { return FCharsetCode; }
    void SetCharsetCode(TMimeChar value) { FCharsetCode = value; }
    TMimeChar TargetCharset() const { return FTargetCharset; }
    void SetTargetCharset(TMimeChar value) { FTargetCharset = value; }
    bool ConvertCharset() const { return FConvertCharset; }
    void SetConvertCharset(bool value) { FConvertCharset = value; }
    bool ForcedHTMLConvert() const { return FForcedHTMLConvert; }
    void SetForcedHTMLConvert(bool value) { FForcedHTMLConvert = value; }
    const std::string& Secondary() const { return FSecondary; }
    void SetSecondary(std::string_view value) { FSecondary = value; }
    const std::string& Description() const { return FDescription; }
    void SetDescription(std::string_view value) { FDescription = value; }
    const std::string& Disposition() const { return FDisposition; }
    void SetDisposition(std::string_view value) { FDisposition = value; }
    const std::string& ContentID() const { return FContentID; }
    void SetContentID(std::string_view value) { FContentID = value; }
    const std::string& Boundary() const { return FBoundary; }
    void SetBoundary(std::string_view value) { FBoundary = value; }
    const std::string& FileName() const { return FFileName; }
    void SetFileName(std::string_view value) { FFileName = value; }

    // The part's raw lines (header block, empty line, body): input of ParseLines.
    TLineList& Lines() { return FLines; }
    const TLineList& Lines() const { return FLines; }
    // Body lines as they stand in the message, still transfer-encoded.
    TLineList& PartBody() { return FPartBody; }
    const TLineList& PartBody() const { return FPartBody; }
    // Header lines, unfolded, in message order.
    TLineList& Headers() { return FHeaders; }
    const TLineList& Headers() const { return FHeaders; }
    // Preamble of a multipart part: body lines before the first delimiter.
    TLineList& PrePart() { return FPrePart; }
    const TLineList& PrePart() const { return FPrePart; }
    // Epilogue of a multipart part: lines after the closing delimiter, right-trimmed.
    TLineList& PostPart() { return FPostPart; }
    const TLineList& PostPart() const { return FPostPart; }
    // Decoded body bytes (UnpackBody).
    TMemoryStream& DecodedLines() { return FDecodedLines; }
    const TMemoryStream& DecodedLines() const { return FDecodedLines; }

    int SubLevel() const { return FSubLevel; }
    void SetSubLevel(int value) { FSubLevel = value; }
    // True for a part directly inside a multipart/digest: without a
    // Content-Type line it is message/rfc822 rather than text/plain. Set by
    // the parent when it splits its body; kept by Reset.
    bool DigestEntry() const { return FDigestEntry; }
    // -1: no limit; a part whose SubLevel is not below it is not split.
    int MaxSubLevel() const { return FMaxSubLevel; }
    void SetMaxSubLevel(int value) { FMaxSubLevel = value; }
    // True once ParseLines met a line that starts an inline UU-encoded file.
    bool AttachInside() const { return FAttachInside; }
    const THookWalkPart& OnWalkPart() const { return FOnWalkPart; }
    void SetOnWalkPart(THookWalkPart value) { FOnWalkPart = std::move(value); }
    // Line width of quoted-printable output.
    int MaxLineLength() const { return FMaxLineLength; }
    void SetMaxLineLength(int value) { FMaxLineLength = value; }

private:
    // The body split of one part; nested parts it creates are returned to
    // ParseLines' work list instead of being parsed by recursion.
    // partsLeft counts down the nested parts that the walk may still make;
    // met gathers the limits that the walk met.
    void ParseOwnLines(std::vector<TMimePart*>& pending, std::size_t& partsLeft, TSplitLimits& met);
    // Marks PartBody as left unsplit by limit, unless it is empty.
    void NoteUnsplit(TSplitLimit limit, TSplitLimits& met);

    std::string FPrimary;
    std::string FEncoding;
    std::string FCharset;
    std::string FDefaultCharset;
    TMimePrimary FPrimaryCode = MP_TEXT;
    TMimeEncoding FEncodingCode = ME_7BIT;
    TMimeChar FCharsetCode;
    TMimeChar FTargetCharset;
    bool FConvertCharset = true;
    bool FForcedHTMLConvert = false;
    std::string FSecondary;
    std::string FDescription;
    std::string FDisposition;
    std::string FContentID;
    std::string FBoundary;
    std::string FFileName;
    TLineList FLines;
    TLineList FPartBody;
    TLineList FHeaders;
    TLineList FPrePart;
    TLineList FPostPart;
    TMemoryStream FDecodedLines;
    int FSubLevel = 0;
    int FMaxSubLevel = -1;
    bool FDigestEntry = false;
    bool FAttachInside = false;
    TSplitLimit FUnsplitBy = TSplitLimit::None;
    TSplitLimits FLimitsMet;
    THookWalkPart FOnWalkPart;
    int FMaxLineLength = 78;
    std::vector<std::unique_ptr<TMimePart>> FPartList;
};

}  // namespace mime
