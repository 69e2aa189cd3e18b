// The read-only rich-text control of the message window: shows an HTML or plain-text
// document, asks its owner for every picture the document refers to, reports link clicks
// and never navigates or reads anything by itself.
//
// Safety: Qt's rich-text classes would read local files named in a document (file: URLs,
// absolute paths, linked stylesheets, even data: URLs when a loader answers nothing). This
// control answers every resource request itself: a picture reference that the owner leaves
// unanswered gets a transparent 1 x 1 placeholder, any other resource an empty text.
#pragma once

#include <QImage>
#include <QTextBrowser>
#include <QUrl>

#include <functional>
#include <map>
#include <string>

class QTextDocument;

// One picture reference of a document, handed to the owner while the document loads.
class RichTextImageRequest {
public:
    explicit RichTextImageRequest(std::string url) : url_(std::move(url)) {}

    // The reference as written in the document (the src attribute).
    const std::string& Url() const { return url_; }

    // Makes the picture from an image; false (and no picture) for a null image.
    bool SetPicture(const QImage& image);
    // Loads the picture from encoded bytes; the image format is chosen from the extension
    // of name (.jpg/.jpeg, .gif, .png, .bmp, .tif/.tiff), and from the bytes themselves
    // when the name has none of those. False when no picture could be made.
    bool LoadPicture(const std::string& bytes, const std::string& name);

    bool HasPicture() const { return !picture_.isNull(); }
    const QImage& Picture() const { return picture_; }
    // The picture object's own url property (kept with the picture for the owner's use).
    void SetPictureUrl(std::string url) { pictureUrl_ = std::move(url); }
    const std::string& PictureUrl() const { return pictureUrl_; }

private:
    std::string url_;
    QImage picture_;
    std::string pictureUrl_;
};

class RichTextView : public QTextBrowser {
    Q_OBJECT
public:
    // Answers one picture reference; returns the "Ok" of the answer. Whatever picture the
    // request holds afterwards is shown (the placeholder when it holds none).
    using ImageRequestHandler = std::function<bool(RichTextImageRequest&)>;
    // Receives the URL of a clicked link. The control itself never follows a link.
    using HyperlinkHandler = std::function<void(const std::string& url)>;

    explicit RichTextView(QWidget* parent = nullptr);
    ~RichTextView() override;

    void SetImageRequestHandler(ImageRequestHandler handler) { imageHandler_ = std::move(handler); }
    void SetHyperlinkHandler(HyperlinkHandler handler) { linkHandler_ = std::move(handler); }

    // Replaces the whole document with text (UTF-8 bytes; a text that is not valid UTF-8 is
    // read as Windows-1252, whatever charset it declares). format "HTML" reads it as HTML;
    // "AUTO" reads it as HTML when LooksLikeHtml, else as plain text; any other name reads
    // plain text. Before returning, the image handler is asked once for every picture
    // reference of the document, in document order (a picture referred to twice is asked
    // for twice). An exception from the handler passes to the caller.
    void LoadFromString(const std::string& text, const std::string& format);
    // Empties the document.
    void Clear();
    // Selection start and length 0, caret and view at the start of the document.
    void GoToStart();
    // Lays the whole document out again and repaints it.
    void Reformat();

    // The document shown; printing draws it (or a clone of it: the answered pictures are
    // stored as document resources and travel with clone()).
    QTextDocument* Document() const { return document(); }
    // The text of the document without formatting (for tests and printing checks).
    std::string PlainText() const;
    // The format the last load used ("HTML" or "TEXT") and the text it was given.
    const std::string& LoadedFormat() const { return loadedFormat_; }
    const std::string& LoadedText() const { return loadedText_; }
    // How many picture requests the current document has made so far.
    int ImageRequestCount() const { return imageRequests_; }
    // The picture shown for a reference of the current document: null when the reference
    // is unknown or got the placeholder.
    QImage PictureFor(const std::string& reference) const;

    // Our detection for "AUTO" (LooksLikeHtml of bodytext.h): an html, head or body tag or
    // an HTML doctype, in any letter case. (Qt's own guess takes any "<" on the first line
    // for markup, which plain mail with addresses in angle brackets often has.)
    static bool LooksLikeHtml(const std::string& text);
    // The transparent 1 x 1 picture given to every unanswered reference.
    static const QImage& PlaceholderImage();

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    friend class RichTextDocument;
    QVariant ResolveResource(int type, const QUrl& name) const;
    void RequestImages();

    ImageRequestHandler imageHandler_;
    HyperlinkHandler linkHandler_;
    std::map<QUrl, QImage> pictures_;
    std::string loadedFormat_;
    std::string loadedText_;
    int imageRequests_ = 0;
};
