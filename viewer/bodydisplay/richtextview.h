// The read-only rich-text control of the message window: shows an HTML or plain-text
// document, asks its owner for every picture the document refers to, reports link clicks
// and never navigates or reads anything by itself.
//
// Safety: Qt's rich-text classes would read local files named in a document (file: URLs,
// absolute paths, linked stylesheets, even data: URLs when a loader answers nothing). Every
// document here is a SafeTextDocument: a picture reference that the owner leaves
// unanswered gets a transparent 1 x 1 placeholder, any other resource an empty text.
//
// The window's thread never waits on Qt's HTML reader: an HTML text is read on a thread of
// its own (HtmlReader), whole or a piece at a time, and each finished piece is handed to
// the view, the first shown, the others put at its end, one per turn of the event loop and
// once Qt's layout has reached the end. Qt lays the document out in stretches from the
// event loop; the reader has laid each piece out itself first, and ends a reading whose
// layout would keep the window busy too long. A reading whose first
// piece has not come within kFirstPieceMs (or whose next piece not within kNextPieceMs), or
// that Qt could read only with too much memory or lay out only too slowly, is given up
// for a simpler form of the body, shown with a one-line note above it: first without its
// styles (when it has any), then as plain text, which always shows, and shows every word.
// A plain text goes into its document a stretch at a time from the event loop (see
// ProgressiveFill). A view scrolled to the end of a loaded document stays at its end while
// the height settles.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "viewer/bodydisplay/htmlreader.h"

class ProgressiveFill;
class QLabel;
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
    using Form = HtmlReader::Form;

    // How long Qt may take over an HTML body (times kSlowdown): until its first piece is
    // ready to show, as written or without its styles, and between one piece and the next.
    static constexpr int kFirstPieceMs = 1000;
    static constexpr int kFirstPieceWithoutStylesMs = 600;
    static constexpr int kNextPieceMs = 1000;
    // The longest a piece waits for Qt's layout to reach the end of the document.
    static constexpr int kLayoutWaitMs = 300;

    explicit RichTextView(QWidget* parent = nullptr);
    ~RichTextView() override;

    void SetImageRequestHandler(ImageRequestHandler handler) { imageHandler_ = std::move(handler); }
    void SetHyperlinkHandler(HyperlinkHandler handler) { linkHandler_ = std::move(handler); }
    // Called each time a load has put the whole document in.
    void SetLoadFinishedHandler(std::function<void()> handler) { loadFinished_ = std::move(handler); }
    // Other time budgets than the ones above (tests), in milliseconds, as they are.
    void SetTimeBudgets(int firstPieceMs, int firstPieceWithoutStylesMs, int nextPieceMs);

    // Replaces the whole document with text: UTF-8 (a text that is not valid UTF-8 is read
    // as Windows-1252). format "HTML" reads it as HTML; "AUTO" reads it as HTML when
    // LooksLikeHtml, else as plain text; any other name reads plain text. A plain text's
    // first stretch is in when this returns, a short one whole, a long one goes on loading
    // from the event loop; an HTML text is read off this thread and comes in from the
    // event loop. The image handler is asked once for every picture reference of the
    // document, in document order, as the piece that holds it is read (from the event
    // loop); an exception from it is shown in the default error box.
    void LoadFromString(const std::string& text, const std::string& format);
    void LoadFromString(std::shared_ptr<const std::string> text, const std::string& format);
    // The same, but the document is built only when it is needed: when the control is
    // shown, or asked for its document or its text.
    void LoadWhenNeeded(std::shared_ptr<const std::string> text, const std::string& format);
    // Whether a load is still putting the document in (from the event loop).
    bool Loading() const;
    // Whether a document waits to be built until it is needed.
    bool WaitingToBuild() const { return pending_; }
    // Waits for the rest of the document (a document waiting to be built stays so): this
    // thread handles its events meanwhile, all but the user's input. Does nothing while a
    // picture is being answered (from inside a message box of the image handler, say).
    void FinishLoading();
    // Empties the document and drops any load in progress.
    void Clear();
    // Drops the rest of an HTML text still being read: the document keeps what is in, and
    // no picture is asked for any more.
    void StopReading();
    // Selection start and length 0, caret and view at the start of the document.
    void GoToStart();
    // Repaints the document. Its layout is already up to date: every piece goes into the
    // document with its pictures' answers, so nothing was laid out without them.
    void Reformat();

    // The whole document, loaded to its end first (FinishLoading); printing draws it (or a
    // clone of it: the answered pictures are stored as document resources and travel with
    // clone()).
    QTextDocument* Document();
    // The text of the whole document without formatting (for tests and printing checks).
    std::string PlainText();
    // The format the shown document was read in ("HTML" or "TEXT") and the text it was
    // read from, as UTF-8: the HTML within the bounds (without its styles in that form), the
    // plain text of the text form, or the plain text loaded. Complete once the load is.
    const std::string& LoadedFormat() const { return loadedFormat_; }
    const std::string& LoadedText() const;
    // The form an HTML body is shown in, and the note above a simpler one (empty for the
    // form as written).
    Form ShownForm() const { return shownForm_; }
    QString Note() const;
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
    void resizeEvent(QResizeEvent* event) override;

private:
    void Load(std::shared_ptr<const std::string> text, const std::string& format, bool now);
    // Builds the document of the pending load: a plain text's first stretch now, the rest
    // from the event loop; an HTML text by a reading.
    void Build();
    void StartReading(Form form);
    void Prepared(std::shared_ptr<const std::string> text, HtmlReader::Plan plan);
    std::vector<QImage> AnswerPictures(const std::vector<QString>& names);
    void PieceRead(std::unique_ptr<QTextDocument> piece, const std::vector<QString>& names, bool last);
    // Puts the pieces read into the document: the first as the document shown, the others
    // at its end once Qt's layout has reached it (now: at once).
    void PutPiecesIn(bool now);
    // Whether Qt is still laying out the shown document and has not reached its end.
    bool LayoutBehind() const;
    // Gives the reading up for the next simpler form.
    void FallBack();
    void ShowPlainText(std::shared_ptr<const std::string> text);
    // Shows doc in place of the current document, which is deleted.
    void ShowDocument(QTextDocument* doc);
    void ShowNote();
    void PlaceNote();
    void LoadFinished();

    ImageRequestHandler imageHandler_;
    HyperlinkHandler linkHandler_;
    std::function<void()> loadFinished_;
    int firstPieceMs_;
    int firstPieceWithoutStylesMs_;
    int nextPieceMs_;
    // The load: its text, and what the shown document was read from.
    std::shared_ptr<const std::string> text_;
    std::shared_ptr<const std::string> loadedText_;
    std::string loadedFormat_;
    bool pending_ = false;  // a load waits to be built
    int loads_ = 0;         // counts the loads begun (each begins with Clear)
    // The reading of an HTML text: its form, whether its first piece is in, its time budget.
    std::unique_ptr<HtmlReader> reader_;
    Form form_ = Form::kAsWritten;
    Form shownForm_ = Form::kAsWritten;
    bool firstPieceIn_ = false;
    QTimer budget_;
    // Pieces read and not yet in the document, oldest first, and since when the first waits.
    struct Piece {
        std::unique_ptr<QTextDocument> doc;
        std::vector<QString> names;
        bool last = false;
    };
    std::deque<Piece> waiting_;
    QElapsedTimer waitingSince_;
    QTimer putIn_;
    ProgressiveFill* fill_ = nullptr;
    // The pictures of the load: the answer to each reference in document order (a simpler
    // form refers to the same pictures in the same order and asks for none again), and the
    // answer by reference.
    std::vector<QImage> answers_;
    std::size_t nextReference_ = 0;  // of the reading in progress
    std::map<QUrl, QImage> pictures_;
    int imageRequests_ = 0;
    bool answering_ = false;  // a picture is being answered
    bool finishing_ = false;  // FinishLoading is waiting
    QLabel* note_ = nullptr;
    bool atEnd_ = false;  // the view shows the end of the document
};
