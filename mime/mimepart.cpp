#include "mime/mimepart.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "mime/charsets.h"
#include "mime/headerparams.h"
#include "mime/headertext.h"
#include "mime/mimeinln.h"

namespace mime {

namespace {

bool IsWhite(char c) { return IsWhiteSpaceByte(c); }
std::string_view RightTrimmed(std::string_view s) { return RightTrimmedView(s); }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) { return StartsWithTextAscii(text, prefix); }

bool IsBlankLine(std::string_view line) { return RightTrimmed(line).empty(); }


}  // namespace

TMimePart::TMimePart()
    : FDefaultCharset(CharsetName(SystemCharset())),
      FCharsetCode(TMimeChar::ISO_8859_1),
      FTargetCharset(SystemCharset()) {}

TMimePart::~TMimePart() { DropParts(); }

void TMimePart::Reset() {
    FPrimary.clear();
    FEncoding.clear();
    FCharset.clear();
    FPrimaryCode = MP_TEXT;
    FEncodingCode = ME_7BIT;
    FCharsetCode = TMimeChar::ISO_8859_1;
    FTargetCharset = SystemCharset();
    FConvertCharset = true;
    FForcedHTMLConvert = false;
    FSecondary.clear();
    FDescription.clear();
    FDisposition.clear();
    FContentID.clear();
    FBoundary.clear();
    FFileName.clear();
    FAttachInside = false;
    FUnsplitBy = TSplitLimit::None;
    FLimitsMet = {};
    FPartBody.Clear();
    FHeaders.Clear();
    FPrePart.Clear();
    FPostPart.Clear();
    FDecodedLines.Clear();
    DropParts();
}

int TMimePart::PartCount() const { return static_cast<int>(FPartList.size()); }

TMimePart* TMimePart::PartAt(int index) const {
    if (index < 0) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    if (static_cast<std::size_t>(index) >= FPartList.size()) return nullptr;
    return FPartList[static_cast<std::size_t>(index)].get();
}

void TMimePart::DropParts() {
    // Frees the subtree level by level: a tree built by hand may be deeper
    // than the stack would allow for recursive destruction.
    std::vector<std::unique_ptr<TMimePart>> doomed = std::move(FPartList);
    FPartList.clear();
    while (!doomed.empty()) {
        std::unique_ptr<TMimePart> part = std::move(doomed.back());
        doomed.pop_back();
        for (auto& child : part->FPartList) doomed.push_back(std::move(child));
        part->FPartList.clear();
    }
}

TMimePart& TMimePart::AppendPart() {
    auto part = std::make_unique<TMimePart>();
    part->FDefaultCharset = FDefaultCharset;
    part->FMaxSubLevel = FMaxSubLevel;
    part->FSubLevel = FSubLevel + 1;
    FPartList.push_back(std::move(part));
    return *FPartList.back();
}

bool TMimePart::BelowMaxSubLevel() const {
    return FSubLevel < kMimeNestingLimit && (FMaxSubLevel == -1 || FSubLevel < FMaxSubLevel);
}

bool TMimePart::IsAttachStartLine(std::string_view line) {
    if (line.size() < 7 || (line[0] != 'b' && line[0] != 'B') || !StartsWithNoCase(line, "BEGIN ")) return false;
    for (char c : line.substr(6))
        if (!IsWhite(c)) return true;
    return false;
}

void TMimePart::SetPrimary(std::string_view value) {
    FPrimary = value;
    if (StartsWithNoCase(value, "TEXT"))
        FPrimaryCode = MP_TEXT;
    else if (StartsWithNoCase(value, "MULTIPART"))
        FPrimaryCode = MP_MULTIPART;
    else if (StartsWithNoCase(value, "MESSAGE"))
        FPrimaryCode = MP_MESSAGE;
    else
        FPrimaryCode = MP_BINARY;
}

void TMimePart::SetEncoding(std::string_view value) {
    FEncoding = value;
    if (StartsWithNoCase(value, "8BIT"))
        FEncodingCode = ME_8BIT;
    else if (StartsWithNoCase(value, "QUOTED-PRINTABLE"))
        FEncodingCode = ME_QUOTED_PRINTABLE;
    else if (StartsWithNoCase(value, "BASE64"))
        FEncodingCode = ME_BASE64;
    else if (StartsWithNoCase(value, "X-UU"))
        FEncodingCode = ME_UU;
    else if (StartsWithNoCase(value, "X-XX"))
        FEncodingCode = ME_XX;
    else
        FEncodingCode = ME_7BIT;
}

void TMimePart::SetCharset(std::string_view value) {
    if (value.empty()) return;
    FCharset = value;
    FCharsetCode = CharsetFromName(std::string(value));
}

void TMimePart::ReadHeaderFields() {
    // Entries of a digest are messages unless they say otherwise (RFC 2046 5.1.5).
    SetPrimary(FDigestEntry ? "message" : "text");
    FSecondary = FDigestEntry ? "rfc822" : "plain";
    FDescription.clear();
    SetCharset(FDefaultCharset);
    FFileName.clear();
    SetEncoding("8BIT");
    FDisposition.clear();
    FContentID.clear();
    // File names are kept aside with their state: one given in RFC 2231 form
    // with a charset is already converted, the others may hold encoded words.
    TParamText typeFileName;
    TParamText dispositionFileName;

    for (std::string_view line : FHeaders) {
        if (line.empty()) continue;
        if (StartsWithNoCase(line, "CONTENT-TYPE:")) {
            std::string type = UpperCaseAscii(TrimWhiteSpace(line.substr(13)));
            type = TrimWhiteSpace(TextBeforeSeparator(type, ";"));
            SetPrimary(TrimWhiteSpace(TextBeforeSeparator(type, "/")));
            std::size_t slash = type.find('/');
            FSecondary = slash == std::string::npos ? std::string() : TrimWhiteSpace(type.substr(slash + 1));
            switch (FPrimaryCode) {
            case MP_TEXT:
                SetCharset(UpperCaseAscii(HeaderParamBytes(line, "charset")));
                typeFileName = HeaderParamText(line, "name", FTargetCharset);
                break;
            case MP_MULTIPART:
                FBoundary = HeaderParamBytes(line, "Boundary");
                break;
            case MP_BINARY:
                typeFileName = HeaderParamText(line, "name", FTargetCharset);
                break;
            case MP_MESSAGE:
                break;
            }
        }
        if (StartsWithNoCase(line, "CONTENT-TRANSFER-ENCODING:"))
            SetEncoding(UpperCaseAscii(TrimWhiteSpace(line.substr(26))));
        if (StartsWithNoCase(line, "CONTENT-DESCRIPTION:")) FDescription = TrimWhiteSpace(line.substr(20));
        if (StartsWithNoCase(line, "CONTENT-DISPOSITION:")) {
            FDisposition = TrimWhiteSpace(TextBeforeSeparator(UpperCaseAscii(line.substr(20)), ";"));
            dispositionFileName = HeaderParamText(line, "FileName", FTargetCharset);
        }
        if (StartsWithNoCase(line, "CONTENT-ID:")) FContentID = TrimWhiteSpace(line.substr(11));
    }

    const TParamText& fileName = dispositionFileName.Text.empty() ? typeFileName : dispositionFileName;
    FFileName = fileName.Converted ? fileName.Text : DecodeInlineWords(fileName.Text, FTargetCharset);
    // The system code page is UTF-8, where no trail byte of a character can be
    // mistaken for "\" or ":", so a plain search for the last one is exact.
    std::size_t cut = FFileName.find_last_of("\\:");
    if (cut != std::string::npos) FFileName.erase(0, cut + 1);
}

void TMimePart::NoteUnsplit(TSplitLimit limit, TSplitLimits& met) {
    if (FPartBody.Empty()) return;
    FUnsplitBy = limit;
    (limit == TSplitLimit::Parts ? met.Parts : met.Nesting) = true;
}

void TMimePart::ParseLines() {
    // Nested parts are parsed from a work list rather than by recursion, so
    // the depth of the input never reaches the stack. Each part's lines are
    // fixed by its parent before it is parsed; the order matters only to
    // which parts the part limit leaves unsplit.
    std::vector<TMimePart*> pending{this};
    std::size_t partsLeft = kMimePartLimit;
    TSplitLimits met;
    while (!pending.empty()) {
        TMimePart* part = pending.back();
        pending.pop_back();
        const std::size_t before = pending.size();
        part->ParseOwnLines(pending, partsLeft, met);
        // The first nested part is parsed next: parts are made in document
        // order, so the part limit cuts off the end of a message.
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(before), pending.end());
    }
    FLimitsMet = met;
}

std::string TMimePart::UnsplitText() const {
    if (FUnsplitBy == TSplitLimit::None) return {};
    if (std::optional<std::string_view> exact = FPartBody.SourceBytes(TLineList::LastLineEnd::Always))
        return std::string(*exact);
    return FPartBody.Text();
}

void TMimePart::ParseOwnLines(std::vector<TMimePart*>& pending, std::size_t& partsLeft, TSplitLimits& met) {
    Reset();
    const TLineList& lines = FLines;
    const std::size_t count = lines.Count();
    std::size_t i = 0;

    // The header ends at its empty line, or before the first line that
    // cannot be a header field when the empty line is missing: a part whose
    // header runs straight into a delimiter line keeps that line for its body.
    while (i < count && !CannotBeHeaderLine(lines[i])) {
        std::string line = UnfoldHeaderLine(lines, i);
        if (line.empty()) break;
        FHeaders.Add(line);
    }
    ReadHeaderFields();

    // Sets AttachInside when one of the lines [from, to) starts an inline UU
    // file; only lines that begin with "begin " need a look.
    auto testAttach = [this, &lines](std::size_t from, std::size_t to) {
        if (FAttachInside) return;
        for (std::size_t k = lines.NextLineStartingWithNoCase(from, to, "begin "); k < to && !FAttachInside;
             k = lines.NextLineStartingWithNoCase(k + 1, to, "begin "))
            FAttachInside = IsAttachStartLine(lines[k]);
    };

    if (FPrimaryCode == MP_MULTIPART) {
        // Delimiter lines are compared without trailing white space, so the
        // boundary must lose its own too (RFC 2046 forbids it, mailers write it).
        const std::string delimiter = "--" + std::string(RightTrimmed(FBoundary));
        const std::string closing = delimiter + "--";

        const std::size_t preStart = i;
        std::size_t preEnd = count;
        while (i < count) {
            // Only a line that begins with the delimiter can be the first one.
            const std::size_t at = lines.NextLineStartingWith(i, count, delimiter);
            testAttach(i, at);
            i = at;
            if (i == count) break;
            if (RightTrimmed(lines[i++]) == delimiter) {
                preEnd = i - 1;
                break;
            }
        }
        FPrePart = lines.Slice(preStart, preEnd - preStart);

        bool split = BelowMaxSubLevel();
        TSplitLimit limit = split ? TSplitLimit::None : TSplitLimit::Nesting;
        const bool digest = SameTextAscii(FSecondary, "DIGEST");
        std::size_t bodyStart = i;
        for (;;) {
            std::string_view last;
            if (split && partsLeft == 0) {
                // Out of parts: the rest of the body stays unsplit, from the
                // delimiter line that ended the last nested part on.
                split = false;
                limit = TSplitLimit::Parts;
                if (FPartList.empty()) {
                    bodyStart = i;
                } else {
                    bodyStart = i - 1;
                    last = lines[i - 1];
                    if (RightTrimmed(last) == closing) break;
                }
            }
            if (split) {
                --partsLeft;
                TMimePart& child = AppendPart();
                child.FDigestEntry = digest;
                const std::size_t childStart = i;
                const std::size_t childEnd = lines.NextLineStartingWith(i, count, delimiter);
                i = childEnd;
                if (i < count) last = lines[i++];
                child.FLines = lines.Slice(childStart, childEnd - childStart);
                pending.push_back(&child);
            } else if (i < count) {
                last = lines[i++];
            }
            if (i >= count || RightTrimmed(last) == closing) break;
        }
        if (!split) {
            FPartBody = lines.Slice(bodyStart, i - bodyStart);
            NoteUnsplit(limit, met);
        }

        FPostPart.AppendRightTrimmedFrom(lines, i, count - i);
        testAttach(i, count);
        return;
    }

    if (FPrimaryCode == MP_MESSAGE && BelowMaxSubLevel() && partsLeft > 0) {
        --partsLeft;
        TMimePart& child = AppendPart();
        while (i < count && IsBlankLine(lines[i])) ++i;
        child.FLines.AppendRightTrimmedFrom(lines, i, count - i);
        pending.push_back(&child);
        return;
    }

    FPartBody = lines.Slice(i, count - i);
    testAttach(i, count);
    if (FPrimaryCode == MP_MESSAGE) NoteUnsplit(BelowMaxSubLevel() ? TSplitLimit::Parts : TSplitLimit::Nesting, met);
}

}  // namespace mime
