// The read-only rich-text control of the message window: shows an HTML or plain-text
// document, asks its owner for every picture the document refers to, reports link clicks
// and never navigates or reads anything by itself.
//
// Safety: Qt's rich-text classes would read local files named in a document (file: URLs,
// absolute paths, linked stylesheets, even data: URLs when a loader answers nothing). This
// control answers every resource request itself: a picture reference that the owner leaves
// unanswered gets a transparent 1 x 1 placeholder, any other resource an empty text.
//
// Long documents: a load puts the first stretch of the document in at once and the rest
// from the event loop, in turns short enough for the window to keep answering input (see
// ProgressiveFill); the view stays where it is meanwhile. An HTML text is read by Qt whole
// up to kWholeHtmlBytes, and above that too unless it can be cut between top-level
// elements (TopLevelCuts), so that the window shows exactly Qt's reading. Qt lays the
// document out in steps from the event loop; a view scrolled to the end of a loaded
// document stays at its end while the height settles.
#pragma once

#include <QImage>
#include <QTextBrowser>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ProgressiveFill;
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

    // HTML texts up to this many bytes are read whole, in one go; Qt reads about 10 MB a
    // second. Longer ones are read a piece of about kHtmlPieceBytes at a time where they
    // may be cut.
    static constexpr std::size_t kWholeHtmlBytes = 4 * 1024 * 1024;
    static constexpr std::size_t kHtmlPieceBytes = 64 * 1024;

    explicit RichTextView(QWidget* parent = nullptr);
    ~RichTextView() override;

    void SetImageRequestHandler(ImageRequestHandler handler) { imageHandler_ = std::move(handler); }
    void SetHyperlinkHandler(HyperlinkHandler handler) { linkHandler_ = std::move(handler); }
    // Called each time a load has put the whole document in.
    void SetLoadFinishedHandler(std::function<void()> handler) { loadFinished_ = std::move(handler); }

    // Replaces the whole document with text: UTF-8 (a text that is not valid UTF-8 is read
    // as Windows-1252). format "HTML" reads it as HTML; "AUTO" reads it as HTML when
    // LooksLikeHtml, else as plain text; any other name reads plain text. The first
    // stretch of the document is in when this returns, a short document whole; a long one
    // goes on loading from the event loop. The image handler is asked once for every
    // picture reference of the document, in document order, as the stretch that holds it
    // loads (so, for a short document, before this returns). An exception from the handler
    // passes to the caller while this runs, and to the default error box afterwards.
    void LoadFromString(const std::string& text, const std::string& format);
    void LoadFromString(std::shared_ptr<const std::string> text, const std::string& format);
    // The same, but the document is built only when it is needed: when the control is
    // shown, or asked for its document or its text.
    void LoadWhenNeeded(std::shared_ptr<const std::string> text, const std::string& format);
    // Whether a load is still putting the document in (from the event loop).
    bool Loading() const;
    // Whether a document waits to be built until it is needed.
    bool WaitingToBuild() const { return pending_; }
    // Puts the rest of the document in now (a document waiting to be built stays so).
    void FinishLoading();
    // Empties the document and drops any load in progress.
    void Clear();
    // Selection start and length 0, caret and view at the start of the document.
    void GoToStart();
    // Repaints the document. Its layout is already up to date: every stretch goes into
    // the document with its pictures' answers, so nothing was laid out without them.
    void Reformat();

    // The whole document, loaded to its end first; printing draws it (or a clone of it:
    // the answered pictures are stored as document resources and travel with clone()).
    QTextDocument* Document();
    // The text of the whole document without formatting (for tests and printing checks).
    std::string PlainText();
    // The format the last load used ("HTML" or "TEXT") and the text it was given, as UTF-8.
    const std::string& LoadedFormat() const { return loadedFormat_; }
    const std::string& LoadedText() const;
    // How many picture requests the current document has made so far.
    int ImageRequestCount() const { return imageRequests_; }
    // The picture shown for a reference of the current document: null when the reference
    // is unknown or got the placeholder.
    QImage PictureFor(const std::string& reference) const;
    // Shows each picture at every place of the current document that refers to it by its
    // reference as written (pictures that arrived after the document was laid out): the
    // layout makes room for them, and PictureFor returns them.
    void ShowArrivedPictures(const std::map<std::string, QImage>& pictures);

    // Whether a text loaded with "AUTO" reads as HTML (see LooksLikeHtml in bodytext.h:
    // an html, head or body tag, or an HTML doctype; "<" alone does not make HTML, since
    // plain mail often has addresses in angle brackets).
    static bool LooksLikeHtml(const std::string& text);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class RichTextDocument;
    QVariant ResolveResource(int type, const QUrl& name) const;
    void Load(std::shared_ptr<const std::string> text, const std::string& format, bool now);
    // Builds the document of the pending load: its first stretch now, the rest from the
    // event loop.
    void Build();
    void AskForPictures(QTextDocument& doc, int load, const std::vector<QString>& names);
    // Shows doc in place of the current document, which is deleted.
    void ShowDocument(QTextDocument* doc);
    void LoadFinished();

    ImageRequestHandler imageHandler_;
    HyperlinkHandler linkHandler_;
    std::function<void()> loadFinished_;
    std::map<QUrl, QImage> pictures_;
    std::shared_ptr<const std::string> text_;
    std::string loadedFormat_;
    bool pending_ = false;  // a load waits to be built
    ProgressiveFill* fill_ = nullptr;
    int imageRequests_ = 0;
    int loads_ = 0;       // counts the loads begun (each begins with Clear)
    bool atEnd_ = false;  // the view shows the end of the document
};
