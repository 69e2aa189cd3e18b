// Choosing the message body and showing it: HTML in the rich-text control, plain text in
// the memo (and the control), or the placeholder text for a message without either.
#include "viewer/emailview.h"

#include <QPlainTextEdit>

#include <algorithm>
#include <string_view>

#include "mime/headertext.h"
#include "mime/htmldecl.h"
#include "mime/mimemess.h"
#include "mime/mimepart.h"
#include "viewer/bodytext.h"
#include "viewer/qtext.h"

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

// The decoded body from the stream's position to its end, as text in UTF-8.
std::string BodyText(mime::TMimePart& part) {
    mime::TMemoryStream& stream = part.DecodedLines();
    const std::string& data = stream.Data();
    const size_t from = std::min<size_t>(static_cast<size_t>(std::max<int64_t>(stream.Position(), 0)), data.size());
    const std::string_view bytes = std::string_view(data).substr(from);
    // A converted text is UTF-8 whatever charset it declares: reading it by its
    // declaration would decode it a second time.
    std::string text = BodyTextOf(bytes);
    return ConvertedWhenUnpacked(part, bytes) ? Utf8Text(std::move(text)) : HtmlUtf8(std::move(text));
}

// The memo shows the text's lines; its own line ends are LF.
QString MemoText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return ToQ(out);
}

}  // namespace

std::string TfrmEmailView::PartContentType(const mime::TMimePart* part) {
    if (!part) return {};
    const std::string type = ContentTypeFromHeaders(part->Headers());
    if (!type.empty() || HasContentTypeLine(part->Headers())) return type;
    // No Content-Type line: the type the part has by default (text/plain, or message/rfc822
    // for an entry of a digest), as its header fields were read; a part whose fields were
    // never read is text/plain too.
    if (part->Primary().empty()) return "text/plain";
    return mime::LowerCaseAscii(part->Primary() + "/" + part->Secondary());
}

mime::TMimePart* TfrmEmailView::FindPartOfType(mime::TMimePart* part, const std::string& type) {
    if (!part) return nullptr;
    for (int i = 0; i < part->PartCount(); ++i) {
        mime::TMimePart* nested = part->PartAt(i);
        if (mime::SameTextAscii(PartContentType(nested), type)) return nested;
        if (mime::TMimePart* found = FindPartOfType(nested, type)) return found;
    }
    return nullptr;
}

mime::TMimePart* TfrmEmailView::FindHtmlBodyPart() {
    mime::TMimePart* root = &FMessage->MessagePart();
    if (mime::SameTextAscii(PartContentType(root), "text/html")) return root;
    return FindPartOfType(root, "text/html");
}

mime::TMimePart* TfrmEmailView::FindTextBodyPart() {
    mime::TMimePart* root = &FMessage->MessagePart();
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
    // Whatever happens while the body loads, the control ends at the start of a freshly
    // laid out document, and the answers to its "cid:" references are forgotten.
    FCidAnswers.emplace();
    struct Finish {
        RichTextView* view;
        std::optional<std::map<const mime::TMimePart*, CidAnswer>>& cidAnswers;
        ~Finish() {
            cidAnswers.reset();
            view->GoToStart();
            view->Reformat();
        }
    } finish{wpEdPreview, FCidAnswers};

    if (mime::TMimePart* html = FindHtmlBodyPart()) {
        html->UnpackBody();
        const std::string text = BodyText(*html);
        ShowPage("Html");
        wpEdPreview->LoadFromString(PrepareHtmlBody(text), "HTML");
        return;
    }

    mime::TMimePart* part = FindTextBodyPart();
    part->UnpackBody();
    const std::string text = BodyText(*part);
    ShowPage(ContainsBodyTag(text) ? "Html" : "Text");
    edText->setPlainText(MemoText(text));
    wpEdPreview->LoadFromString(text, "AUTO");
}
