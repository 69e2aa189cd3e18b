// Choosing the message body and showing it: HTML in the rich-text control, plain text in
// the memo (and the control), or the placeholder text for a message without either.
#include "viewer/emailview.h"

#include <QPlainTextEdit>

#include <cctype>
#include <string_view>

#include "mime/mimemess.h"
#include "mime/mimepart.h"
#include "viewer/parsertools.h"

namespace {

constexpr std::string_view kEmptyMessageText = "(message text is empty)";

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && LowerAscii(a) == LowerAscii(b);
}

std::string_view TrimControls(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
    return text;
}

// Replaces every occurrence of needle (ASCII, compared ignoring case) with replacement,
// left to right, without searching replaced text again.
std::string ReplaceIgnoringCase(std::string_view text, std::string_view needle, std::string_view replacement) {
    std::string out;
    out.reserve(text.size());
    const std::string lowerNeedle = LowerAscii(needle);
    size_t i = 0;
    while (i < text.size()) {
        bool match = i + needle.size() <= text.size();
        for (size_t k = 0; match && k < needle.size(); ++k) {
            char c = text[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            match = c == lowerNeedle[k];
        }
        if (match) {
            out += replacement;
            i += needle.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The decoded body from the stream's position to its end, as lines each ending in CR LF
// (a NUL byte ends the text).
std::string BodyText(mime::TMimePart& part) {
    mime::TMemoryStream& stream = part.DecodedLines();
    const std::string& data = stream.Data();
    const size_t from = std::min<size_t>(static_cast<size_t>(std::max<int64_t>(stream.Position(), 0)), data.size());
    mime::TLineList lines;
    lines.SetText(data.substr(from));
    return lines.Text();
}

// Several documents in one HTML body become one: the head of the first, every body's
// content in order, and the tail after the last body.
std::string MergeBodies(const std::string& text) {
    const std::vector<std::string_view> fields = DelimitedFields(text, "<BODY");
    std::string merged(fields.front());
    merged += "<BODY";
    for (size_t c = 1; c < fields.size(); ++c) merged += DelimitedField(fields[c], "</BODY>", 1);
    merged += "</BODY>";
    merged += DelimitedField(fields.back(), "</BODY>", 2);
    return merged;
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
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace

std::string TfrmEmailView::PartContentType(const mime::TMimePart* part) {
    if (!part) return {};
    for (std::string_view line : part->Headers()) {
        const std::string lower = LowerAscii(line);
        if (lower.find("content-type:") == std::string::npos) continue;
        const std::string value = DelimitedField(lower, "content-type:", 2);
        return std::string(TrimControls(DelimitedField(value, ";", 1)));
    }
    return {};
}

mime::TMimePart* TfrmEmailView::FindPartOfType(mime::TMimePart* part, const std::string& type) {
    if (!part) return nullptr;
    for (int i = 0; i < part->PartCount(); ++i) {
        mime::TMimePart* nested = part->PartAt(i);
        if (EqualsIgnoringCase(PartContentType(nested), type)) return nested;
        if (mime::TMimePart* found = FindPartOfType(nested, type)) return found;
    }
    return nullptr;
}

mime::TMimePart* TfrmEmailView::FindHtmlBodyPart() {
    mime::TMimePart* root = &FMessage->MessagePart();
    if (EqualsIgnoringCase(PartContentType(root), "text/html")) return root;
    return FindPartOfType(root, "text/html");
}

mime::TMimePart* TfrmEmailView::FindTextBodyPart() {
    mime::TMimePart* root = &FMessage->MessagePart();
    if (EqualsIgnoringCase(PartContentType(root), "text/plain") || root->PrimaryCode() == mime::MP_TEXT) return root;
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
    // laid out document.
    struct Finish {
        RichTextView* view;
        ~Finish() {
            view->GoToStart();
            view->Reformat();
        }
    } finish{wpEdPreview};

    if (mime::TMimePart* html = FindHtmlBodyPart()) {
        html->UnpackBody();
        std::string text = BodyText(*html);
        ShowPage("Html");
        text = ReplaceIgnoringCase(text, "<body", "<BODY");
        text = ReplaceIgnoringCase(text, "</body>", "</BODY>");
        if (DelimitedFieldCount(text, "<BODY") <= 2)
            wpEdPreview->LoadFromString(text, "HTML");
        else
            wpEdPreview->LoadFromString(MergeBodies(text), "HTML");
        return;
    }

    mime::TMimePart* part = FindTextBodyPart();
    part->UnpackBody();
    const std::string text = BodyText(*part);
    const std::string upper = [&] {
        std::string u = text;
        for (char& c : u)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return u;
    }();
    ShowPage(upper.find("<BODY") != std::string::npos ? "Html" : "Text");
    edText->setPlainText(MemoText(text));
    wpEdPreview->LoadFromString(text, "AUTO");
}
