#include "viewer/richtextview.h"

#include "viewer/bodytext.h"
#include "viewer/emailutils.h"
#include "viewer/qtext.h"

#include "mime/headertext.h"

#include <QBuffer>
#include <QImageReader>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <algorithm>
#include <vector>

// The document asks its own loadResource for every resource; ours goes to the view, which
// never reads a file or the network.
class RichTextDocument final : public QTextDocument {
public:
    RichTextDocument(RichTextView* view) : QTextDocument(view), view_(view) {}

protected:
    QVariant loadResource(int type, const QUrl& name) override { return view_->ResolveResource(type, name); }

private:
    RichTextView* view_;
};

bool RichTextImageRequest::SetPicture(const QImage& image) {
    if (image.isNull()) return false;
    picture_ = image;
    return true;
}

bool RichTextImageRequest::LoadPicture(const std::string& bytes, const std::string& name) {
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = TEmailUtils::GraphicFormatForFile(name);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(format.isEmpty());
    QImage image = reader.read();
    if (image.isNull()) return false;
    picture_ = std::move(image);
    return true;
}

RichTextView::RichTextView(QWidget* parent) : QTextBrowser(parent) {
    setDocument(new RichTextDocument(this));
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (linkHandler_) linkHandler_(url.toString().toStdString());
    });
}

RichTextView::~RichTextView() = default;

const QImage& RichTextView::PlaceholderImage() {
    static const QImage placeholder = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        return image;
    }();
    return placeholder;
}

bool RichTextView::LooksLikeHtml(const std::string& text) { return ::LooksLikeHtml(text); }

QVariant RichTextView::loadResource(int type, const QUrl& name) { return ResolveResource(type, name); }

QVariant RichTextView::ResolveResource(int type, const QUrl& name) const {
    if (type == QTextDocument::ImageResource) {
        const auto it = pictures_.find(name);
        return it != pictures_.end() ? it->second : PlaceholderImage();
    }
    // A non-null empty value: Qt then looks no further (no file, no data: URL).
    return QByteArray("");
}

void RichTextView::Clear() {
    loadedText_.clear();
    pictures_.clear();
    imageRequests_ = 0;
    document()->clear();
}

void RichTextView::LoadFromString(const std::string& text, const std::string& format) {
    Clear();
    const bool html = format == "HTML" || (format == "AUTO" && LooksLikeHtml(text));
    loadedFormat_ = html ? "HTML" : "TEXT";
    loadedText_ = text;
    // Through the control, not the document: filling the document directly carries the
    // caret along to the end of the new text, and moving it back to the start afterwards
    // makes Qt lay out the whole document at once (seconds for a long log, unbounded for
    // a very long one). The control's own load leaves the caret at 0 and the layout lazy.
    if (html)
        setHtml(ToQ(text));
    else
        setPlainText(ToQ(text));
    if (html) RequestImages();
}

// Walks the document's pictures in order and asks the owner for each; every reference gets
// a resource of its own (answer or placeholder), so no later lookup falls through to Qt.
void RichTextView::RequestImages() {
    std::vector<QString> names;
    int first = -1, end = -1;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat()) {
                for (int i = 0; i < fragment.length(); ++i)  // one object per character
                    names.push_back(fragment.charFormat().toImageFormat().name());
                if (first < 0) first = fragment.position();
                end = fragment.position() + fragment.length();
            }
        }
    for (const QString& name : names) {
        const QUrl key = document()->baseUrl().resolved(QUrl(name));
        RichTextImageRequest request(name.toUtf8().toStdString());
        ++imageRequests_;
        if (imageHandler_) imageHandler_(request);
        const QImage picture = request.HasPicture() ? request.Picture() : PlaceholderImage();
        pictures_[key] = picture;
        document()->addResource(QTextDocument::ImageResource, key, picture);
    }
    // The control may have laid out the lines that hold pictures already (it does at once
    // when it is shown), with the placeholders' size: they make room for the answers only
    // when they are laid out again.
    if (first >= 0) document()->markContentsDirty(first, end - first);
}

QImage RichTextView::PictureFor(const std::string& reference) const {
    const QUrl key = document()->baseUrl().resolved(QUrl(ToQ(reference)));
    const auto it = pictures_.find(key);
    if (it == pictures_.end() || it->second == PlaceholderImage()) return {};
    return it->second;
}

void RichTextView::GoToStart() {
    QTextCursor cursor(document());
    cursor.setPosition(0);
    setTextCursor(cursor);
    ensureCursorVisible();
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
}

std::string RichTextView::PlainText() const { return document()->toPlainText().toUtf8().toStdString(); }

void RichTextView::Reformat() {
    // Loading a text already lays the document out afresh, lazily as it is shown; marking
    // it all dirty again would force a full layout at once, which grows faster than the
    // text and stalls on very long bodies.
    viewport()->update();
}
