// Choosing the message body and showing it: HTML in the rich-text control, plain text in
// the memo (and the control), or the placeholder text for a message without either.
#include "viewer/emailview.h"

#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>
#include <optional>
#include <string_view>

#include "mime/charsets.h"
#include "mime/headertext.h"
#include "mime/htmldecl.h"
#include "mime/mimemess.h"
#include "mime/mimepart.h"
#include "mime/partwalk.h"
#include "viewer/bodydisplay/bodytext.h"
#include "viewer/bodydisplay/documentfill.h"
#include "viewer/bodydisplay/progressivefill.h"
#include "viewer/common/offthread.h"
#include "viewer/common/qtext.h"

namespace {

constexpr std::string_view kEmptyMessageText = "(message text is empty)";

// Whether unpacking converted the part's text into the system charset (UTF-8). It does so
// for every text part except an HTML part whose text declares its own content type, which
// keeps its bytes; so does a part that is no text or asks for no conversion.
bool ConvertedWhenUnpacked(const mime::TMimePart& part, std::string_view decoded) {
    if (!part.ConvertCharset() || part.PrimaryCode() != mime::MP_TEXT) return false;
    return part.ForcedHTMLConvert() || !mime::SameTextAscii(part.Secondary(), "html") ||
           !mime::HtmlDeclaresContentType(decoded);
}

// The decoded body from the stream's position on, as text in UTF-8. The bytes are taken
// out of the part rather than copied: a body can be tens of megabytes. shownIn receives
// the charset the text was read in: the part's own when unpacking converted it, else the
// one an HTML text declares for itself, if any.
std::string TakeBody(mime::TMimePart& part, std::optional<mime::TMimeChar>& shownIn) {
    part.UnpackBody();
    mime::TMemoryStream& stream = part.DecodedLines();
    const int64_t position = stream.Position();
    std::string bytes = std::move(stream.Data());
    stream.Clear();
    if (position > 0) bytes.erase(0, std::min<size_t>(static_cast<size_t>(position), bytes.size()));
    // A converted text is UTF-8 whatever charset it declares: reading it by its
    // declaration would decode it a second time.
    const bool converted = ConvertedWhenUnpacked(part, bytes);
    const std::string declared = converted ? std::string() : mime::UpperCaseAscii(mime::HtmlDeclaredCharset(bytes));
    shownIn = converted ? std::optional(part.CharsetCode())
                        : declared.empty() ? std::nullopt : std::optional(mime::CharsetFromName(declared));
    std::string text = TakeBodyText(std::move(bytes));
    return ShowNulBytes(converted ? Utf8Text(std::move(text)) : HtmlUtf8(std::move(text)));
}

// About how many bytes the part's body holds (its lines and their line ends).
std::size_t BodyBytes(const mime::TMimePart& part) {
    std::size_t bytes = 0;
    for (std::string_view line : part.PartBody()) bytes += line.size() + 2;
    return bytes;
}

// Bodies of this many bytes and more are decoded and made ready off the window's thread: a
// body of tens of megabytes takes a few hundred milliseconds.
constexpr std::size_t kBodyBytesOffThread = 1 << 20;

}  // namespace

std::string TfrmEmailView::PartContentType(const mime::TMimePart* part) {
    if (!part) return {};
    // The type as the library read it from the header (so a part with two Content-Type
    // lines has one type everywhere), lower-cased. A part whose header fields were never
    // read is text/plain, the library's default; an empty Content-Type line gives "".
    const std::string& primary = part->Primary();
    const std::string& secondary = part->Secondary();
    if (primary.empty() && secondary.empty())
        return part->PrimaryCode() == mime::MP_TEXT ? std::string("text/plain") : std::string();
    return mime::LowerCaseAscii(secondary.empty() ? primary : primary + "/" + secondary);
}

bool TfrmEmailView::IsStrayEmptyPart(const mime::TMimePart& part) {
    if (part.Headers().Count() != 0 || part.PartCount() != 0) return false;
    for (std::string_view line : part.PartBody())
        if (!mime::TrimmedView(line).empty()) return false;
    return true;
}

void TfrmEmailView::MendUndelimitedMultiparts(mime::TMimePart& part) {
    // A multipart in which no line is a delimiter (a boundary cut short, or in single
    // quotes) is left by the library with its whole body as preamble and one empty nested
    // part. The body is text meant for the reader (a bounce, say): the empty part carries
    // it, as a text part without a header, so that it is shown or listed like any other.
    for (mime::TMimePart& multipart : mime::WalkParts(part)) {
        if (multipart.PrimaryCode() != mime::MP_MULTIPART || multipart.PartCount() != 1) continue;
        mime::TMimePart& only = *multipart.PartAt(0);
        if (only.Lines().Count() != 0 || only.PartBody().Count() != 0) continue;
        const mime::TLineList& lines = multipart.Lines();
        // The nested part is empty too when the first delimiter is the last line.
        const std::string delimiter = "--" + std::string(mime::RightTrimmedView(multipart.Boundary()));
        if (lines.Count() != 0 && mime::RightTrimmedView(lines[lines.Count() - 1]) == delimiter) continue;
        only.PartBody() = multipart.PrePart();
    }
}

mime::TMimePart* TfrmEmailView::FindPartOfType(mime::TMimePart* part, const std::string& type) {
    if (!part) return nullptr;
    for (int i = 0; i < part->PartCount(); ++i) {
        mime::TMimePart* nested = part->PartAt(i);
        // Another message, a file the sender attached and an empty part left by a doubled
        // delimiter are none of the message's own text.
        if (nested->PrimaryCode() == mime::MP_MESSAGE || mime::SameTextAscii(nested->Disposition(), "attachment") ||
            IsStrayEmptyPart(*nested))
            continue;
        if (mime::SameTextAscii(PartContentType(nested), type)) return nested;
        if (mime::TMimePart* found = FindPartOfType(nested, type)) return found;
    }
    return nullptr;
}

mime::TMimePart* TfrmEmailView::FindHtmlBodyPart() {
    mime::TMimePart* root = &FMessage->MessagePart();
    MendUndelimitedMultiparts(*root);
    if (mime::SameTextAscii(PartContentType(root), "text/html")) return root;
    return FindPartOfType(root, "text/html");
}

mime::TMimePart* TfrmEmailView::FindTextBodyPart() {
    mime::TMimePart* root = &FMessage->MessagePart();
    MendUndelimitedMultiparts(*root);
    if (mime::SameTextAscii(PartContentType(root), "text/plain") || root->PrimaryCode() == mime::MP_TEXT) return root;
    if (mime::TMimePart* found = FindPartOfType(root, "text/plain")) return found;
    if (!FPlaceholderPart) {
        auto placeholder = std::make_unique<mime::TMimePart>();
        const std::string line = std::string(kEmptyMessageText) + "\r\n";
        placeholder->DecodedLines().Write(line.data(), static_cast<int64_t>(line.size()));
        placeholder->PackBody();
        FPlaceholderPart = std::move(placeholder);
    }
    return FPlaceholderPart.get();
}

void TfrmEmailView::DisplayBody() {
    // Whatever happens while the body loads, the control ends at the start of its
    // document. The answers to "cid:" references are shared until the control has loaded
    // the whole document (a long one loads on from the event loop).
    // Another body replaces whatever the memo was still being filled with, and whatever
    // the control was still reading (and asking pictures for).
    FMemoFill.Cancel();
    wpEdPreview->Clear();
    FCidAnswers.emplace();
    wpEdPreview->SetLoadFinishedHandler([this] { FCidAnswers.reset(); });
    struct Finish {
        TfrmEmailView& view;
        ~Finish() {
            if (!view.wpEdPreview->Loading()) view.FCidAnswers.reset();
            view.wpEdPreview->GoToStart();
            view.wpEdPreview->Reformat();
        }
    } finish{*this};

    mime::TMimePart* html = FindHtmlBodyPart();
    mime::TMimePart* body = html ? html : FindTextBodyPart();
    FBodyPart = body == FPlaceholderPart.get() ? nullptr : body;
    // The decoded text, ready to show. Nothing else touches the message meanwhile: the
    // control asks for no pictures now, and the user's input waits.
    std::shared_ptr<const std::string> text;
    bool bodyTag = false;
    bool looksLikeHtml = false;
    const auto prepare = [&] {
        std::string decoded = TakeBody(*body, FBodyCharset);
        if (!html) {
            bodyTag = ContainsBodyTag(decoded);
            looksLikeHtml = bodyTag || LooksLikeHtml(decoded);
        }
        text = std::make_shared<const std::string>(html ? PrepareHtmlBody(std::move(decoded)) : std::move(decoded));
    };
    if (BodyBytes(*body) >= kBodyBytesOffThread)
        RunWhileAnswering(prepare);
    else
        prepare();
    if (html) {
        ShowPage("Html");
        wpEdPreview->LoadFromString(text, "HTML");
        return;
    }

    // The memo shows a text body; the control gets it as well, for printing, and builds
    // its document only once it is needed, unless its page is the one shown or it reads
    // the text as HTML (whose pictures are asked for while the document loads).
    ShowPage(bodyTag ? "Html" : "Text");
    FillMemo(text);
    if (looksLikeHtml)
        wpEdPreview->LoadFromString(text, "AUTO");
    else
        wpEdPreview->LoadWhenNeeded(text, "AUTO");
}

void TfrmEmailView::FillMemo(std::shared_ptr<const std::string> text) {
    FMemoFill.Cancel();
    QTextDocument* doc = edText->document();
    doc->setUndoRedoEnabled(false);
    // The memo shows the text's lines, without an empty line after the last line end.
    auto fill = MakePlainTextFill(*doc, std::move(text), false);
    if (fill->Step()) FMemoFill.Start(std::move(fill), nullptr);
}

bool TfrmEmailView::BodyLoading() const { return FMemoFill.Running() || wpEdPreview->Loading(); }

void TfrmEmailView::FinishBody() {
    FMemoFill.Finish();
    wpEdPreview->FinishLoading();
}
