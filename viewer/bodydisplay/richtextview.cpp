#include "viewer/bodydisplay/richtextview.h"

#include "viewer/bodydisplay/documentfill.h"
#include "viewer/bodydisplay/htmlbounds.h"
#include "viewer/bodydisplay/htmlcuts.h"
#include "viewer/bodydisplay/placeholderimage.h"
#include "viewer/bodydisplay/progressivefill.h"
#include "viewer/bodydisplay/bodytext.h"
#include "viewer/common/dialogs.h"
#include "viewer/pictures/emailutils.h"
#include "viewer/common/qtext.h"

#include <QBuffer>
#include <QImageReader>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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

RichTextView::RichTextView(QWidget* parent) : QTextBrowser(parent), fill_(new ProgressiveFill(this)) {
    setDocument(new RichTextDocument(this));
    document()->setUndoRedoEnabled(false);
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (linkHandler_) linkHandler_(url.toString().toStdString());
    });
    // A view at the end of a loaded document stays there while the document's height
    // settles (Qt lays a long document out in steps).
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, this,
            [this](int value) { atEnd_ = value > 0 && value == verticalScrollBar()->maximum(); });
    connect(verticalScrollBar(), &QAbstractSlider::rangeChanged, this, [this](int, int maximum) {
        if (Loading())
            atEnd_ = false;
        else if (atEnd_)
            verticalScrollBar()->setValue(maximum);
    });
}

RichTextView::~RichTextView() { fill_->Cancel(); }

bool RichTextView::LooksLikeHtml(const std::string& text) { return ::LooksLikeHtml(text); }

QVariant RichTextView::loadResource(int type, const QUrl& name) { return ResolveResource(type, name); }

QVariant RichTextView::ResolveResource(int type, const QUrl& name) const {
    if (type == QTextDocument::ImageResource) {
        const auto it = pictures_.find(name);
        return it != pictures_.end() ? it->second : TransparentPixel();
    }
    // A non-null empty value: Qt then looks no further (no file, no data: URL).
    return QByteArray("");
}

void RichTextView::ShowDocument(QTextDocument* doc) {
    QTextDocument* old = document();
    setDocument(doc);
    if (old != doc && old->parent() == this) delete old;
}

void RichTextView::Clear() {
    ++loads_;
    fill_->Cancel();
    pending_ = false;
    text_.reset();
    pictures_.clear();
    imageRequests_ = 0;
    auto* doc = new RichTextDocument(this);
    doc->setUndoRedoEnabled(false);
    ShowDocument(doc);
}

void RichTextView::LoadFromString(const std::string& text, const std::string& format) {
    Load(std::make_shared<const std::string>(text), format, true);
}

void RichTextView::LoadFromString(std::shared_ptr<const std::string> text, const std::string& format) {
    Load(std::move(text), format, true);
}

void RichTextView::LoadWhenNeeded(std::shared_ptr<const std::string> text, const std::string& format) {
    Load(std::move(text), format, false);
}

void RichTextView::Load(std::shared_ptr<const std::string> text, const std::string& format, bool now) {
    Clear();
    if (!text) text = std::make_shared<const std::string>();
    // One reading of the whole text, so that every piece of it is read the same way.
    if (!IsValidUtf8(*text)) text = std::make_shared<const std::string>(Utf8Text(*text));
    const bool html = format == "HTML" || (format == "AUTO" && ::LooksLikeHtml(*text));
    if (html) text = htmlbounds::BoundHtml(std::move(text));  // shapes that Qt takes minutes over
    loadedFormat_ = html ? "HTML" : "TEXT";
    text_ = std::move(text);
    pending_ = true;
    if (now || isVisible()) Build();
}

const std::string& RichTextView::LoadedText() const {
    static const std::string empty;
    return text_ ? *text_ : empty;
}

void RichTextView::Build() {
    pending_ = false;
    const std::shared_ptr<const std::string> text = text_;
    const bool html = loadedFormat_ == "HTML";

    // The document is filled before the view shows it: its first stretch, with the
    // pictures it refers to, is in before anything is laid out.
    auto* doc = new RichTextDocument(this);
    doc->setUndoRedoEnabled(false);
    const int load = loads_;
    std::unique_ptr<DocumentFill> fill;
    if (html) {
        HtmlCuts cuts;
        if (text->size() > kWholeHtmlBytes) cuts = TopLevelCuts(*text, kHtmlPieceBytes);
        const bool join = !cuts.at.empty();
        fill = MakeHtmlFill(
            *doc, text, [this, doc, load](const std::vector<QString>& names) { AskForPictures(*doc, load, names); },
            std::move(cuts), join);
    } else {
        fill = MakePlainTextFill(*doc, text, true);
    }
    bool more;
    try {
        more = fill->Step();
    } catch (...) {
        delete doc;
        throw;
    }
    if (load != loads_) {  // another load began while this step ran (from inside a message box)
        delete doc;
        return;
    }
    ShowDocument(doc);
    if (more)
        fill_->Start(std::move(fill), [this] { LoadFinished(); });
    else
        LoadFinished();
}

void RichTextView::LoadFinished() {
    if (loadFinished_) loadFinished_();
}

void RichTextView::AskForPictures(QTextDocument& doc, int load, const std::vector<QString>& names) {
    // Every reference gets a resource of its own (answer or placeholder), so no later
    // lookup falls through to Qt. A load replaced meanwhile (from inside a message box
    // that the owner opened) asks for nothing more.
    for (const QString& name : names) {
        if (load != loads_) return;
        const QUrl key = doc.baseUrl().resolved(QUrl(name));
        RichTextImageRequest request(name.toUtf8().toStdString());
        ++imageRequests_;
        if (imageHandler_) imageHandler_(request);
        if (load != loads_) return;  // doc may be gone
        const QImage picture = request.HasPicture() ? request.Picture() : TransparentPixel();
        pictures_[key] = picture;
        doc.addResource(QTextDocument::ImageResource, key, picture);
    }
}

bool RichTextView::Loading() const { return fill_->Running(); }

void RichTextView::FinishLoading() { fill_->Finish(); }

void RichTextView::showEvent(QShowEvent* event) {
    QTextBrowser::showEvent(event);
    if (pending_) RunHandler([this] { Build(); });
}

QTextDocument* RichTextView::Document() {
    if (pending_) Build();
    FinishLoading();
    return document();
}

QImage RichTextView::PictureFor(const std::string& reference) const {
    const QUrl key = document()->baseUrl().resolved(QUrl(ToQ(reference)));
    const auto it = pictures_.find(key);
    if (it == pictures_.end() || it->second == TransparentPixel()) return {};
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

std::string RichTextView::PlainText() { return Document()->toPlainText().toUtf8().toStdString(); }

void RichTextView::Reformat() { viewport()->update(); }

void RichTextView::ShowArrivedPictures(const std::map<std::string, QImage>& pictures) {
    QTextDocument* doc = document();
    QSet<QString> names;
    for (const auto& [reference, picture] : pictures) {
        const QString name = ToQ(reference);
        const QUrl key = doc->baseUrl().resolved(QUrl(name));
        pictures_[key] = picture;
        doc->addResource(QTextDocument::ImageResource, key, picture);
        names.insert(name);
    }
    // A repaint would draw a picture into its placeholder's 1 x 1 box: only marking its
    // places changed makes the layout give it room. The places are found by the index of
    // their format, which is cheap to compare for every fragment of a long document.
    QSet<int> formats;
    const QList<QTextFormat> all = doc->allFormats();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].isImageFormat() && names.contains(all[i].toImageFormat().name())) formats.insert(i);
    if (formats.isEmpty()) return;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (formats.contains(fragment.charFormatIndex()))
                doc->markContentsDirty(fragment.position(), fragment.length());
        }
}
