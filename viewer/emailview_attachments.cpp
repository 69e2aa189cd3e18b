// The attachment list of the message window, and opening and saving attachments.
#include "viewer/emailview.h"

#include "viewer/common/qtext.h"

#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "mime/coderheader.h"
#include "mime/headerparams.h"
#include "mime/headertext.h"
#include "mime/mimeinln.h"
#include "mime/mimemess.h"
#include "mime/mimepart.h"
#include "mime/partwalk.h"
#include "viewer/attachments/attachmentfiles.h"
#include "viewer/attachments/companionfiles.h"
#include "viewer/common/dialogs.h"
#include "viewer/attachments/mimeregistry.h"
#include "viewer/attachments/opener.h"
#include "viewer/common/parsertools.h"

namespace {

// Item data: what kind of item it is, and the part or the stream it writes out.
constexpr int kKindRole = Qt::UserRole;
constexpr int kSourceRole = Qt::UserRole + 1;
// The item's whole name, which "Open", "Save As" and "Save All" use; "Name" shows it cut.
constexpr int kNameRole = Qt::UserRole + 2;
// The source of a rest item is the multipart whose lines left unsplit at a limit of the
// library it writes out.
enum ItemKind : int { kPartItem = 1, kStoreItem = 2, kRestItem = 3 };

constexpr uint32_t kStoreMode = docfile::STGM_READWRITE | docfile::STGM_SHARE_EXCLUSIVE;


QTreeWidgetItem* AppendItem(QTreeWidget* list, ItemKind kind, void* source) {
    auto* item = new QTreeWidgetItem(list);  // the list owns its items
    item->setData(0, kKindRole, static_cast<int>(kind));
    item->setData(0, kSourceRole, QVariant::fromValue(reinterpret_cast<quintptr>(source)));
    return item;
}

// A caption is outside input of any length: the list shows no more of it than a row can
// hold and draws at once (its start, "…", and its end with the extension), and keeps the
// whole name for writing the item out.
constexpr qsizetype kShownCaptionHead = 64;
constexpr qsizetype kShownCaptionTail = 31;

void SetCaption(QTreeWidgetItem* item, const std::string& name) {
    const QString whole = ToQ(name);
    item->setData(0, kNameRole, whole);
    if (whole.size() <= kShownCaptionHead + 1 + kShownCaptionTail) {
        item->setText(0, whole);
        return;
    }
    // Never half a character at either cut.
    qsizetype head = kShownCaptionHead;
    if (whole.at(head - 1).isHighSurrogate()) --head;
    qsizetype tail = kShownCaptionTail;
    if (whole.at(whole.size() - tail).isLowSurrogate()) --tail;
    item->setText(0, whole.left(head) + QChar(0x2026) + whole.right(tail));
}

void SetSubItems(QTreeWidgetItem* item, const std::string& size, const std::string& type) {
    item->setText(1, ToQ(size));
    item->setText(2, ToQ(type));
}

// The value of the part's "name" header line: the first line whose text before its first
// "=" is "name" in any letter case. A "Content-Type: ...; name=..." line is not one.
std::string NameHeaderValue(const mime::TMimePart& part) {
    for (std::string_view line : part.Headers()) {
        const size_t equals = line.find('=');
        if (equals != std::string_view::npos && mime::SameTextAscii(line.substr(0, equals), "name"))
            return std::string(line.substr(equals + 1));
    }
    return {};
}

// The "name" parameter of the part's Content-Type line (the last one, as the library reads
// the type), as the library reads a file name: encoded words decoded, no folder. The
// library keeps none for a message part, whose forwarded message is often named so.
std::string ContentTypeName(const mime::TMimePart& part) {
    std::string_view typeLine;
    for (std::string_view line : part.Headers())
        if (line.size() >= 13 && mime::SameTextAscii(line.substr(0, 13), "content-type:")) typeLine = line;
    if (typeLine.empty()) return {};
    const mime::TParamText name = mime::HeaderParamText(typeLine, "name", part.TargetCharset());
    std::string text = name.Converted ? name.Text : mime::DecodeInlineWords(name.Text, part.TargetCharset());
    if (const size_t cut = text.find_last_of("\\:"); cut != std::string::npos) text.erase(0, cut + 1);
    return text;
}

// The type whose extension names a message part: its own, or message/rfc822 for an entry
// of a digest, which has that type without a Content-Type line.
std::string MessageContentType(const std::string& contentType) {
    return contentType.empty() ? std::string("message/rfc822") : contentType;
}

// Whether a part of the body's multipart/alternative is another form of the text: a
// plain, HTML or enriched rendering. Any other branch (a meeting invitation in
// text/calendar, say) carries data of its own.
bool FormOfText(const std::string& contentType) {
    return contentType == "text/plain" || contentType == "text/html" || contentType == "text/enriched" ||
           contentType == "text/richtext";
}

// Whether the part's body holds anything but blank lines.
bool HasText(const mime::TMimePart& part) {
    for (std::string_view line : part.PartBody())
        if (!mime::TrimmedView(line).empty()) return true;
    return false;
}

// The innermost multipart/alternative on the way from part down to target, or null (also
// when target is not below part). Its other branches hold other forms of the same text.
const mime::TMimePart* AlternativeHolding(const mime::TMimePart& part, const mime::TMimePart* target) {
    if (!target) return nullptr;
    // For each part above the one the walk is at, by depth: the innermost
    // multipart/alternative from the top down to it.
    std::vector<const mime::TMimePart*> innermost;
    const auto walk = mime::WalkParts(part);
    for (auto at = walk.begin(); at != walk.end(); ++at) {
        innermost.resize(at.Depth());
        const mime::TMimePart* above = innermost.empty() ? nullptr : innermost.back();
        if (&*at == target) return above;
        innermost.push_back(TfrmEmailView::PartContentType(&*at) == "multipart/alternative" ? &*at : above);
    }
    return nullptr;
}

// What the library left unsplit in a multipart at its part or nesting limit: the lines from
// a delimiter line on, as one item with a name that says so. It is written as the message
// holds those lines, still MIME-encoded: a text file, not a message of its own.
constexpr char kRestCaption[] = "Rest of message.txt";

bool HasRest(const mime::TMimePart& part) {
    return part.PrimaryCode() == mime::MP_MULTIPART && part.UnsplitBy() != mime::TSplitLimit::None;
}

// Decodes what an item of the part writes out into the part's DecodedLines, rewound: the
// bytes the sender attached, with the transfer encoding undone and the charset left as it
// is (a text keeps its byte-order mark and its bytes, which a signature may cover). A
// message part holds the embedded message in its nested part and has an empty body of its
// own: its content is that message as it stands in the file, each line ended by CR LF, with
// the transfer encoding that some mailers put on it undone.
void UnpackItemContent(mime::TMimePart& part) {
    if (part.PrimaryCode() != mime::MP_MESSAGE || part.PartCount() == 0) {
        // The part may be shown as the body too, which is converted: the setting goes back.
        struct NoConversion {
            mime::TMimePart& part;
            const bool convert = part.ConvertCharset();
            ~NoConversion() { part.SetConvertCharset(convert); }
        } noConversion{part};
        part.SetConvertCharset(false);
        part.UnpackBody();
        return;
    }
    // The nested part was made of the last lines of the message part, right-trimmed; the
    // message part still holds them untrimmed.
    const mime::TLineList& lines = part.Lines();
    const size_t count = std::min(part.PartAt(0)->Lines().Count(), lines.Count());
    mime::TMimePart embedded;
    embedded.PartBody() = lines.Slice(lines.Count() - count, count);
    embedded.SetPrimaryCode(mime::MP_BINARY);  // bytes as they stand: no charset conversion
    embedded.SetEncodingCode(part.EncodingCode());
    embedded.UnpackBody();
    part.DecodedLines().Clear();
    part.DecodedLines().Data() = std::move(embedded.DecodedLines().Data());
}

// The ".ATT" store beside the message: the text from the last dot of the file name on is
// replaced, and ".ATT" is appended to a name without a dot.
std::string StorePath(const std::string& messagePath) { return viewer::CompanionPath(messagePath, ".ATT"); }

// "ATTACH" and the 0-based line number in at least four upper-case hex digits.
std::string AttachmentStreamName(size_t line) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%04zX", line);
    return std::string("ATTACH") + digits;
}

std::string ReadWholeStream(mime::TStream& stream) {
    stream.Seek(0, mime::TSeekOrigin::soBeginning);
    std::string text(static_cast<size_t>(std::max<int64_t>(stream.Size(), 0)), '\0');
    stream.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
    return text;
}

// The question of Save All about the files that stand in the folder already: their names,
// one per line, no more than a box can show.
std::string ExistingFilesQuestion(const std::string& folder, const std::vector<std::string>& names) {
    constexpr size_t kMaxNamesShown = 15;  // names are plain file names, at most 255 bytes each
    std::string text = "The folder " + folder + " already holds " +
                       (names.size() == 1 ? std::string("a file") : std::to_string(names.size()) + " files") +
                       " of the same name:\n";
    for (size_t i = 0; i < names.size() && i < kMaxNamesShown; ++i) text += "    " + names[i] + "\n";
    if (names.size() > kMaxNamesShown) text += "    and " + std::to_string(names.size() - kMaxNamesShown) + " more\n";
    return text + "\nDo you want to replace them? \"No\" keeps them and saves the attachments under new names.";
}

}  // namespace

void TfrmEmailView::LoadAttachmentList() {
    FEmbeddedImageCounter = 1;
    FAttachmentNameCounter = 1;
    RzListView1->clear();
    // A list built before lets go of its store first (the streams, then the store).
    FAttachmentStreams.clear();
    FAttachmentStore.reset();
    MendUndelimitedMultiparts(FMessage->MessagePart());
    AddPartItems(&FMessage->MessagePart());
    const std::string storePath = StorePath(FMessageFileName);
    std::error_code ec;
    if (std::filesystem::is_regular_file(storePath, ec)) LoadStoreAttachments();
}

void TfrmEmailView::AddPartItems(mime::TMimePart* part) {
    const mime::TMimePart* bodyAlternative = AlternativeHolding(*part, FBodyPart);
    // What each part above the one the walk is at passes on to the parts below it, by depth.
    struct Inherited {
        bool otherLeaves = true;
        bool insideBodyAlternative = false;
    };
    std::vector<Inherited> above;
    // Multiparts whose rest is still to be listed, after everything below them, with their
    // depth: the rest follows their last nested part in the message.
    std::vector<std::pair<size_t, mime::TMimePart*>> rests;
    // Lists the rests of the multiparts at depth or deeper: the walk has left them.
    const auto addRestsLeft = [&](size_t depth) {
        for (; !rests.empty() && rests.back().first >= depth; rests.pop_back()) {
            mime::TMimePart& holder = *rests.back().second;
            QTreeWidgetItem* item = AppendItem(RzListView1, kRestItem, &holder);
            SetCaption(item, kRestCaption);
            SetSubItems(item, std::to_string(holder.UnsplitText().size()), PartContentType(&holder));
        }
    };
    const auto walk = mime::WalkParts(*part);
    for (auto at = walk.begin(); at != walk.end(); ++at) {
        addRestsLeft(at.Depth());
        above.resize(at.Depth());
        const Inherited here = above.empty() ? Inherited{} : above.back();
        AddPartItem(*at, here.otherLeaves, here.insideBodyAlternative);
        if (here.otherLeaves && HasRest(*at)) rests.emplace_back(at.Depth(), &*at);
        above.push_back({here.otherLeaves && at->PrimaryCode() != mime::MP_MESSAGE,
                         here.insideBodyAlternative || &*at == bodyAlternative});
    }
    addRestsLeft(0);
}

std::string TfrmEmailView::OwnPartName(const mime::TMimePart& part, const std::string& contentType) {
    if (!part.FileName().empty()) return part.FileName();
    const bool message = part.PrimaryCode() == mime::MP_MESSAGE;
    if (message) {
        std::string name = ContentTypeName(part);
        if (!name.empty()) return name;
    }
    // "Attachment_" and the next number, with the extension the registry gives for the
    // type. Text, and the reports that come as message types (delivery status, read
    // receipts), are ".txt" when the registry gives none, so the desktop opens them as text.
    std::string extension = viewer::ContentTypeExtension(message ? MessageContentType(contentType) : contentType);
    if (extension.empty() && (message || part.PrimaryCode() == mime::MP_TEXT)) extension = ".txt";
    return "Attachment_" + std::to_string(FAttachmentNameCounter++) + extension;
}

void TfrmEmailView::AddPartItem(mime::TMimePart& part, bool otherLeaves, bool insideBodyAlternative) {
    // A multipart left unsplit at a limit has no content of its own but its rest, which
    // AddPartItems lists after the parts below it.
    if (HasRest(part)) return;
    const std::string& disposition = part.Disposition();
    const std::string contentType = PartContentType(&part);
    // A message part is listed whole: its content is the embedded message.
    const bool message = part.PrimaryCode() == mime::MP_MESSAGE;
    std::optional<std::string> caption;
    if (mime::SameTextAscii(disposition, "attachment")) {
        caption = OwnPartName(part, contentType);
    } else if ((disposition.empty() || mime::SameTextAscii(disposition, "inline")) &&
               contentType.find("image") != std::string::npos) {
        // The name the sender gave it: a "name" header line, else the file name of its
        // disposition or type, as the library reads one for an attachment.
        caption = NameHeaderValue(part);
        if (caption->empty()) caption = part.FileName();
        if (caption->empty() && viewer::ContentTypeKnown(contentType)) {
            std::string extension = viewer::ContentTypeExtension(contentType);
            if (extension.empty()) extension = ".txt";
            caption = "Embeded_" + std::to_string(FEmbeddedImageCounter) + extension;
            part.SetFileName(*caption);
            ++FEmbeddedImageCounter;
        }
        if (caption->empty()) caption = OwnPartName(part, contentType);
    } else if (otherLeaves && &part != FBodyPart && (message || part.PartCount() == 0) && !IsStrayEmptyPart(part)) {
        // Every other leaf the reader would otherwise not reach: a file without a
        // disposition or with another one (RFC 2183 reads unknown ones as "attachment"),
        // data of a type that is not text, an inline message, and text that is not the body
        // (a second text part, a list footer, an HTML part beside a shown text, a calendar)
        // unless it is another form of the body in its multipart/alternative.
        const bool text = part.PrimaryCode() == mime::MP_TEXT;
        const bool formOfBody = insideBodyAlternative && FormOfText(contentType);
        if (!part.FileName().empty() || !text || (!formOfBody && HasText(part)))
            caption = OwnPartName(part, contentType);
    }
    if (caption) {
        QTreeWidgetItem* item = AppendItem(RzListView1, kPartItem, &part);
        SetCaption(item, *caption);
        // The size is measured on the decoded content, which is dropped again: opening and
        // saving decode afresh, and a message's attachments need not all stay in memory.
        UnpackItemContent(part);
        SetSubItems(item, std::to_string(part.DecodedLines().Size()), contentType);
        part.DecodedLines().Clear();
    }
}

void TfrmEmailView::LoadStoreAttachments() {
    FAttachmentStore = docfile::OpenStorageFile(StorePath(FMessageFileName), kStoreMode);
    if (!FAttachmentStore) return;
    mime::TLineList lines;
    {
        // A store without an index lists nothing.
        const std::unique_ptr<docfile::TDocFileStream> index = FAttachmentStore->OpenStream("INDEX", kStoreMode);
        if (!index) return;
        lines.SetText(ReadWholeStream(*index));
    }
    for (size_t i = 0; i < lines.Count(); ++i) {
        std::unique_ptr<docfile::TDocFileStream> stream = FAttachmentStore->OpenStream(AttachmentStreamName(i), kStoreMode);
        QTreeWidgetItem* item = AppendItem(RzListView1, kStoreItem, stream.get());
        if (stream) FAttachmentStreams.push_back(std::move(stream));
        const std::string_view line = lines[i];
        std::string name = DelimitedField(line, "\t", 1);
        if (name.starts_with("=?")) name = mime::ExpandEncodedWords(name);
        SetCaption(item, name);
        SetSubItems(item, DelimitedField(line, "\t", 3), DelimitedField(line, "\t", 2));
    }
}

// The whole name as the list reads it (a name stored in Windows-1252 is written as it
// reads), not only the part of it that "Name" shows.
std::string TfrmEmailView::ItemCaption(const QTreeWidgetItem* item) { return FromQ(item->data(0, kNameRole).toString()); }

TfrmEmailView::ItemContent::ItemContent(QTreeWidgetItem* item) {
    void* source = reinterpret_cast<void*>(item->data(0, kSourceRole).value<quintptr>());
    const int kind = item->data(0, kKindRole).toInt();
    if (kind == kRestItem) {
        FRest = std::make_unique<mime::TMemoryStream>(static_cast<const mime::TMimePart*>(source)->UnsplitText());
        FStream = FRest.get();
        return;
    }
    if (kind == kPartItem) {
        FPart = static_cast<mime::TMimePart*>(source);
        UnpackItemContent(*FPart);
        FStream = &FPart->DecodedLines();
        return;
    }
    if (!source) {
        throw std::runtime_error("The attachment \"" + ItemCaption(item) +
                                 "\" cannot be read: its content is missing from the attachment store.");
    }
    FStream = static_cast<docfile::TDocFileStream*>(source);
}

TfrmEmailView::ItemContent::~ItemContent() {
    if (FPart) FPart->DecodedLines().Clear();
}

void TfrmEmailView::RzListView1DblClick() {
    QTreeWidgetItem* item = RzListView1->currentItem();
    if (!item) return;
    HourGlassGuard hourGlass;
    std::string fileName = viewer::PlainFileName(ItemCaption(item));
    if (fileName.empty()) fileName = viewer::kFallbackFileName;
    ItemContent content(item);
    const std::string path = viewer::WriteStreamToTempFile(fileName, content.Stream());
    if (!viewer::AppOpener().Open(path)) throw viewer::EOSError(0);
}

void TfrmEmailView::pmuAttachementsPopup() {
    Save1->setEnabled(RzListView1->currentItem() != nullptr);
    SaveAll1->setEnabled(true);
}

void TfrmEmailView::Save1Click() {
    QTreeWidgetItem* item = RzListView1->currentItem();
    if (!item) return;
    std::string proposed = viewer::PlainFileName(ItemCaption(item));
    for (;;) {
        const std::optional<std::string> target = AppDialogs().SaveFileDialog("All Files (*.*)|*.*", proposed);
        if (!target) return;
        // The desktop's question before a file is replaced; "No" goes back to the dialog.
        const bool replace = viewer::PathTaken(*target);
        if (replace && AppDialogs().Question(std::filesystem::path(*target).filename().string() +
                                                 " already exists.\nDo you want to replace it?",
                                             "Confirm Save As", false) != Dialogs::Answer::Yes) {
            // Back to the dialog, in the folder the user chose and with the name.
            proposed = *target;
            continue;
        }
        HourGlassGuard hourGlass;
        ItemContent content(item);
        viewer::WriteStreamToFile(*target, content.Stream(), replace);
        return;
    }
}

void TfrmEmailView::SaveAll1Click() {
    if (RzListView1->topLevelItemCount() == 0) return;
    std::optional<std::string> folder = AppDialogs().SelectFolderDialog("Select folder for attachments");
    if (!folder) return;
    if (folder->empty() || folder->back() != '/') *folder += '/';
    std::vector<std::string> captions;
    for (int i = 0; i < RzListView1->topLevelItemCount(); ++i) captions.push_back(ItemCaption(RzListView1->topLevelItem(i)));
    std::vector<std::string> fileNames = viewer::FolderFileNames(captions);
    std::vector<std::string> existing;
    for (const std::string& name : fileNames)
        if (viewer::PathTaken(*folder + name)) existing.push_back(name);
    bool replace = false;
    if (!existing.empty()) {
        // One question for all: "Yes" replaces them, "No" keeps them and saves those items
        // under the next free names, "Cancel" saves nothing.
        switch (AppDialogs().Question(ExistingFilesQuestion(*folder, existing), "Confirm Save All", true)) {
        case Dialogs::Answer::Yes: replace = true; break;
        case Dialogs::Answer::No:
            fileNames = viewer::FolderFileNames(
                captions, [&](const std::string& name) { return viewer::PathTaken(*folder + name); });
            break;
        case Dialogs::Answer::Cancel: return;
        }
    }
    // The first failure ends the loop; what was written before it stays.
    for (int i = 0; i < RzListView1->topLevelItemCount(); ++i) {
        ItemContent content(RzListView1->topLevelItem(i));
        viewer::WriteStreamToFile(*folder + fileNames[static_cast<size_t>(i)], content.Stream(), replace);
    }
}
