// The attachment list of the message window, and opening and saving attachments.
#include "viewer/emailview.h"

#include "viewer/qtext.h"

#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "mime/coderheader.h"
#include "mime/headertext.h"
#include "mime/mimemess.h"
#include "mime/mimepart.h"
#include "viewer/attachmentfiles.h"
#include "viewer/companionfiles.h"
#include "viewer/dialogs.h"
#include "viewer/mimeregistry.h"
#include "viewer/opener.h"
#include "viewer/parsertools.h"

namespace {

// Item data: what kind of item it is, and the part or the stream it writes out.
constexpr int kKindRole = Qt::UserRole;
constexpr int kSourceRole = Qt::UserRole + 1;
enum ItemKind : int { kPartItem = 1, kStoreItem = 2 };

constexpr uint32_t kStoreMode = docfile::STGM_READWRITE | docfile::STGM_SHARE_EXCLUSIVE;


QTreeWidgetItem* AppendItem(QTreeWidget* list, ItemKind kind, void* source) {
    auto* item = new QTreeWidgetItem(list);  // the list owns its items
    item->setData(0, kKindRole, static_cast<int>(kind));
    item->setData(0, kSourceRole, QVariant::fromValue(reinterpret_cast<quintptr>(source)));
    return item;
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

// A name of our own for a listed part that names no file: "Attachment_" and the next
// number, with the extension the registry gives for the type (none when it gives none).
std::string NumberedAttachmentName(int& counter, const std::string& contentType) {
    return "Attachment_" + std::to_string(counter++) + viewer::ContentTypeExtension(contentType);
}

// The type whose extension names a message part: its own, or message/rfc822 for an entry
// of a digest, which has that type without a Content-Type line.
std::string MessageContentType(const std::string& contentType) {
    return contentType.empty() ? std::string("message/rfc822") : contentType;
}

// Decodes what an item of the part writes out into the part's DecodedLines, rewound. A
// message part holds the embedded message in its nested part and has an empty body of its
// own: its content is that message as it stands in the file, each line ended by CR LF, with
// the transfer encoding that some mailers put on it undone.
void UnpackItemContent(mime::TMimePart& part) {
    if (part.PrimaryCode() != mime::MP_MESSAGE || part.PartCount() == 0) {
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

}  // namespace

void TfrmEmailView::LoadAttachmentList() {
    FEmbeddedImageCounter = 1;
    FAttachmentNameCounter = 1;
    RzListView1->clear();
    // A list built before lets go of its store first (the streams, then the store).
    FAttachmentStreams.clear();
    FAttachmentStore.reset();
    AddPartItems(&FMessage->MessagePart());
    const std::string storePath = StorePath(FMessageFileName);
    std::error_code ec;
    if (std::filesystem::is_regular_file(storePath, ec)) LoadStoreAttachments();
}

void TfrmEmailView::AddPartItems(mime::TMimePart* part) { AddPartItems(part, true); }

void TfrmEmailView::AddPartItems(mime::TMimePart* part, bool otherLeaves) {
    const std::string& disposition = part->Disposition();
    const std::string contentType = PartContentType(part);
    // A message part is listed whole: its content is the embedded message.
    const bool message = part->PrimaryCode() == mime::MP_MESSAGE;
    const auto captionOrOwnName = [&] {
        if (!part->FileName().empty()) return part->FileName();
        return NumberedAttachmentName(FAttachmentNameCounter, message ? MessageContentType(contentType) : contentType);
    };
    QTreeWidgetItem* item = nullptr;
    if (mime::SameTextAscii(disposition, "attachment")) {
        item = AppendItem(RzListView1, kPartItem, part);
        item->setText(0, ToQ(message ? captionOrOwnName() : part->FileName()));
    } else if ((disposition.empty() || mime::SameTextAscii(disposition, "inline")) &&
               contentType.find("image") != std::string::npos) {
        item = AppendItem(RzListView1, kPartItem, part);
        std::string caption = NameHeaderValue(*part);
        if (caption.empty() && viewer::ContentTypeKnown(contentType)) {
            std::string extension = viewer::ContentTypeExtension(contentType);
            if (extension.empty()) extension = ".txt";
            caption = "Embeded_" + std::to_string(FEmbeddedImageCounter) + extension;
            part->SetFileName(caption);
            ++FEmbeddedImageCounter;
        }
        item->setText(0, ToQ(caption));
    } else if (otherLeaves && part != FBodyPart && (message || part->PartCount() == 0) &&
               (!part->FileName().empty() ||
                (part->PrimaryCode() != mime::MP_TEXT && part->PrimaryCode() != mime::MP_MULTIPART))) {
        // A file without a disposition, or any other disposition (RFC 2183 treats unknown
        // ones as "attachment"), data of a type that is not text, an inline message.
        item = AppendItem(RzListView1, kPartItem, part);
        item->setText(0, ToQ(captionOrOwnName()));
    }
    if (item) {
        UnpackItemContent(*part);
        SetSubItems(item, std::to_string(part->DecodedLines().Size()), contentType);
    }
    for (int i = 0; i < part->PartCount(); ++i) AddPartItems(part->PartAt(i), otherLeaves && !message);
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
        item->setText(0, ToQ(name));
        SetSubItems(item, DelimitedField(line, "\t", 3), DelimitedField(line, "\t", 2));
    }
}

// The text the user sees in "Name", so a name stored in Windows-1252 is written as shown.
std::string TfrmEmailView::ItemCaption(const QTreeWidgetItem* item) { return FromQ(item->text(0)); }

mime::TStream& TfrmEmailView::ItemContent(QTreeWidgetItem* item) {
    void* source = reinterpret_cast<void*>(item->data(0, kSourceRole).value<quintptr>());
    if (item->data(0, kKindRole).toInt() == kPartItem) {
        auto* part = static_cast<mime::TMimePart*>(source);
        UnpackItemContent(*part);
        return part->DecodedLines();
    }
    if (!source) {
        throw std::runtime_error("The attachment \"" + ItemCaption(item) +
                                 "\" cannot be read: its content is missing from the attachment store.");
    }
    return *static_cast<docfile::TDocFileStream*>(source);
}

void TfrmEmailView::RzListView1DblClick() {
    QTreeWidgetItem* item = RzListView1->currentItem();
    if (!item) return;
    HourGlassGuard hourGlass;
    std::string fileName = viewer::PlainFileName(ItemCaption(item));
    if (fileName.empty()) fileName = viewer::kFallbackFileName;
    mime::TStream& content = ItemContent(item);
    const std::string path = viewer::WriteStreamToTempFile(fileName, content);
    if (!viewer::AppOpener().Open(path)) throw viewer::EOSError(0);
}

void TfrmEmailView::pmuAttachementsPopup() {
    Save1->setEnabled(RzListView1->currentItem() != nullptr);
    SaveAll1->setEnabled(true);
}

void TfrmEmailView::Save1Click() {
    QTreeWidgetItem* item = RzListView1->currentItem();
    if (!item) return;
    const std::optional<std::string> target =
        AppDialogs().SaveFileDialog("All Files (*.*)|*.*", viewer::PlainFileName(ItemCaption(item)));
    if (!target) return;
    HourGlassGuard hourGlass;
    mime::TStream& content = ItemContent(item);
    viewer::WriteStreamToFile(*target, content);
}

void TfrmEmailView::SaveAll1Click() {
    if (RzListView1->topLevelItemCount() == 0) return;
    std::optional<std::string> folder = AppDialogs().SelectFolderDialog("Select folder for attachments");
    if (!folder) return;
    if (folder->empty() || folder->back() != '/') *folder += '/';
    std::vector<std::string> captions;
    for (int i = 0; i < RzListView1->topLevelItemCount(); ++i) captions.push_back(ItemCaption(RzListView1->topLevelItem(i)));
    const std::vector<std::string> fileNames = viewer::FolderFileNames(captions);
    // The first failure ends the loop; what was written before it stays.
    for (int i = 0; i < RzListView1->topLevelItemCount(); ++i) {
        mime::TStream& content = ItemContent(RzListView1->topLevelItem(i));
        viewer::WriteStreamToFile(*folder + fileNames[static_cast<size_t>(i)], content);
    }
}
