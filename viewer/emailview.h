// The message window: header rows, body, attachment list and tool bar for one message.
// Its operations live in several files, one concern each:
//   emailview.cpp              creation, layout, loading a message, header rows, closing
//   emailview_body.cpp         choosing and showing the body
//   emailview_attachments.cpp  the attachment list, opening and saving attachments
//   emailview_images.cpp       embedded and remote pictures, links
//   emailview_print.cpp        printing
// Every component is a child widget whose objectName is the component's name, so that
// tests (and users of accessibility tools) find it by that name.
#pragma once

#include <QDialog>
#include <QImage>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mime/charsets.h"
#include "mime/lines.h"
#include "store/docfile.h"
#include "viewer/pictures/httpclient.h"
#include "viewer/attachments/opener.h"
#include "viewer/print/printer.h"
#include "viewer/bodydisplay/progressivefill.h"
#include "viewer/bodydisplay/richtextview.h"

class QFrame;
class QGroupBox;
class QResizeEvent;
class QLabel;
class QMenu;
class QAction;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class ValueLabel;

namespace mime {
class TMimeMess;
class TMimePart;
}  // namespace mime

// The text with every double-quote character removed; everything else stays. At most
// maxBytes bytes of the result are made.
std::string StripQuotes(std::string_view text, std::size_t maxBytes = std::string::npos);

// The list as one line: items without their double quotes, joined by "," with no blank.
// At most maxBytes bytes of it are made, however long the list.
std::string ListText(const mime::TLineList& items, std::size_t maxBytes = std::string::npos);

// A date-time (days since 30 December 1899, time of day as the fraction) in the user's
// locale: short date, then a blank and the long time unless the time is midnight to the
// second. 0, which stands for a message without a usable date, gives the empty text.
std::string DateTimeText(double dateTime);

// The whole content of a file; raises an error that names the file and the system's
// reason when it cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

class TfrmEmailView : public QDialog {
    Q_OBJECT
public:
    // Modal results.
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;
    // In a window of the designed width (792 pixels), a list label wider than this is cut
    // to it and gets its show-list button; a Subject is cut there too (it has no button).
    // A wider window gives the rows more room: they end this far left of the show-list
    // buttons, which keep their distance from the window's right edge.
    static constexpr int kMaxListLabelWidth = 681;
    // The narrowest the window can be made: the Sent date stays in sight at any width.
    static constexpr int kMinWidth = 480;
    // A value label holds at most this many bytes of its value: many times what its row
    // shows, and enough for the printed header to hold the lists of real messages in full.
    // A longer value is cut there and its label's text ends with "…", so that a value of
    // any size costs a row the same.
    static constexpr std::size_t kMaxRowTextBytes = 32 * 1024;

    // parent: the window that owns this one on screen (the splash); not the owner of its
    // lifetime, which is its creator.
    explicit TfrmEmailView(QWidget* parent = nullptr);
    ~TfrmEmailView() override;

    // Loads the message, fills the window and shows it modally. Returns when the window
    // has closed: true only for the modal result OK, which no way of closing gives. A
    // failure while loading passes out as an exception; the window is then never shown.
    bool ViewMessageFile(const std::string& path);
    // The loading part of ViewMessageFile (everything before the modal show), under the
    // hourglass cursor.
    void LoadMessageFile(const std::string& path);

    // ---- creation, destruction, header rows and closing
    // Empty recipient and site lists, link policy "DISALLOW" (run by the constructor).
    void FormCreate();
    // Frees what the window owns: the lists, the message, the placeholder part, the store
    // items' streams and last the ".ATT" store, which closes it (run by the destructor).
    void FormDestroy();
    void BtnCloseClick();
    void btnShowToClick();
    void btnShowCCClick();
    void btnShowBCCClick();
    // The close box and the system menu end the modal show with Cancel.
    void reject() override;

    // ---- body (emailview_body.cpp)
    // Chooses the body, decodes it and shows it on the page "Text" or "Html". The first
    // screen of it is shown when this returns; a long body goes on loading from the event
    // loop (the memo and the control each keep their view where it is meanwhile).
    void DisplayBody();
    // Whether the body is still being loaded into the page that shows it.
    bool BodyLoading() const;
    // Loads the rest of the body now (tests; the event loop does it otherwise).
    void FinishBody();
    // The body comes from the message's own parts. HTML: the root when it is text/html,
    // else the first text/html part found depth first below it (FindPartOfType).
    mime::TMimePart* FindHtmlBodyPart();
    // Text: the root when it is text/plain or of any text type (a root without a
    // Content-Type line too), else the first text/plain part found depth first below it
    // (FindPartOfType). Never null: the placeholder part "(message text is empty)" when
    // nothing fits. A multipart in which no delimiter line is found shows its body as text.
    mime::TMimePart* FindTextBodyPart();
    // The first part below part (depth first, part itself excluded) whose content type
    // equals type ignoring case, or null. The search stays among the message's own parts:
    // it does not enter message parts (forwarded messages, returned mail: they are listed
    // as attachments), passes over parts whose disposition is "attachment", with all below
    // them, and over stray empty parts.
    mime::TMimePart* FindPartOfType(mime::TMimePart* part, const std::string& type);
    // The lower-cased content type as the library read it from the part's header, without
    // parameters: the last Content-Type line counts, and a part without one has the type
    // it has by default ("text/plain", or "message/rfc822" for an entry of a digest).
    static std::string PartContentType(const mime::TMimePart* part);
    // A part without header lines or nested parts whose body is empty or blank: what a
    // doubled or prefix-matched delimiter leaves. It is never the body and never listed.
    static bool IsStrayEmptyPart(const mime::TMimePart& part);
    // Gives the body of every multipart below and including part in which no delimiter
    // line was found to its one empty nested part, which then reads as a text part without
    // a header. Changes nothing the second time.
    static void MendUndelimitedMultiparts(mime::TMimePart& part);

    // ---- attachments (emailview_attachments.cpp)
    // Empties RzListView1 and fills it from the message's parts and the ".ATT" store.
    void LoadAttachmentList();
    // Lists part and every part below it in tree order: attachments, inline images, and
    // every other leaf that is not the body, another form of its text (plain, HTML,
    // enriched) in its multipart/alternative, or inside a listed message part. Every item
    // has a name; the list shows a long one cut. The size is that of what writing the item
    // out writes (its transfer encoding undone, no charset conversion), which is not kept.
    // What the library left unsplit in a multipart at its part or nesting limit is listed,
    // after the items of the parts that multipart holds, as "Rest of message.txt", written
    // as the message holds it; a message part left unsplit is listed whole, as any attached
    // message.
    void AddPartItems(mime::TMimePart* part);
    // Opens the ".ATT" store beside the message into FAttachmentStore and lists its index.
    void LoadStoreAttachments();
    void RzListView1DblClick();
    void pmuAttachementsPopup();
    void Save1Click();
    void SaveAll1Click();

    // ---- images and links (emailview_images.cpp)
    // Answers one picture reference of the document being loaded; returns "Ok".
    bool wpEdPreviewRequestHTTPImage(RichTextImageRequest& request);
    void wpEdPreviewHyperLinkEvent(const std::string& url);
    void lnkLoadImagesClick();

    // ---- printing (emailview_print.cpp)
    void BtnPrintClick();

    // ---- state a user sees
    // The caption of the notebook page shown: "Text" or "Html".
    std::string ActivePage() const;
    void ShowPage(const std::string& caption);
    // Whether the splitter's lower pane (the attachment list) is shown.
    bool AttachmentPaneVisible() const;
    void SetAttachmentPaneVisible(bool visible);

    const mime::TLineList& BccList() const { return FBccList; }
    mime::TMimeMess* Message() const { return FMessage.get(); }

protected:
    // The header rows follow the window's width.
    void resizeEvent(QResizeEvent* event) override;

private:
    // Fills the memo with the lines of a text body: the first screen now, the rest from
    // the event loop.
    void FillMemo(std::shared_ptr<const std::string> text);
    void BuildLayout();
    // Places the header rows in the window's width: the Sent caption and date keep their
    // distance from the right edge (and stay in sight), the show-list buttons too; From
    // ends before "Sent:", the lists and the Subject before the buttons. A value cut there
    // ends in "…" and keeps its whole text in its tooltip; a list's button shows while its
    // value is cut.
    void LayoutRows();
    // Sets a value label's value: one line, of at most kMaxRowTextBytes of the text.
    void SetValueLabel(ValueLabel* label, std::string_view text);
    // Reads the header once more when it held raw 8-bit bytes and the body was shown in a
    // charset (FBodyCharset) to read them in.
    void ReadHeaderInBodyCharset();
    // The box of a show-list button: every item of the list, one per row.
    void ShowList(const mime::TLineList& items);

    // ---- components, top to bottom
    QFrame* RzPanel1 = nullptr;
    QToolBar* RzToolbar1 = nullptr;
    QToolButton* BtnClose = nullptr;
    QToolButton* BtnPrint = nullptr;
    QFrame* RzPanel2 = nullptr;
    QGroupBox* RzGroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    ValueLabel* lblFrom = nullptr;
    ValueLabel* lblTo = nullptr;
    ValueLabel* lblCC = nullptr;
    ValueLabel* lblBcc = nullptr;
    ValueLabel* lblSubject = nullptr;
    ValueLabel* lblDateSent = nullptr;
    QToolButton* btnShowTo = nullptr;
    QToolButton* btnShowCC = nullptr;
    QToolButton* btnShowBCC = nullptr;
    QFrame* pnlExternalImages = nullptr;
    QLabel* lblExternalImages = nullptr;
    QLabel* lnkLoadImages = nullptr;
    QFrame* RzPanel3 = nullptr;
    QFrame* RzPanel4 = nullptr;
    QSplitter* RzSplitter1 = nullptr;
    QStackedWidget* Notebook1 = nullptr;
    QWidget* pageText = nullptr;
    QWidget* pageHtml = nullptr;
    QPlainTextEdit* edText = nullptr;
    QFrame* pnl1 = nullptr;
    RichTextView* wpEdPreview = nullptr;
    QTreeWidget* RzListView1 = nullptr;
    QMenu* pmuAttachements = nullptr;
    QAction* Save1 = nullptr;
    QAction* SaveAll1 = nullptr;

    // ---- window state (the store first, so that it is freed last)
    std::unique_ptr<docfile::TDocFileStorage> FAttachmentStore;
    std::string FMessageFileName;
    std::unique_ptr<mime::TMimeMess> FMessage;
    mime::TLineList FBccList;
    bool FLoadImages = false;
    std::vector<std::string> FSiteList;
    std::string FLinkPolicy;
    std::unique_ptr<mime::TMimePart> FPlaceholderPart;
    // Goes on filling the memo with a long text body.
    ProgressiveFill FMemoFill;

    // ---- attachments: members added by the attachment list (streams of store items are
    // declared here, after the store, so that they are freed before it)
    // The caption that "Open", "Save As" and "Save All" use for an item, as bytes.
    static std::string ItemCaption(const QTreeWidgetItem* item);
    // What writing the item copies, for as long as it lives: the part's content decoded
    // afresh or the unsplit lines of a rest item (let go again at the end), or the store
    // stream. A store item without a stream raises an error that names the item.
    class ItemContent {
    public:
        explicit ItemContent(QTreeWidgetItem* item);
        ~ItemContent();
        ItemContent(const ItemContent&) = delete;
        ItemContent& operator=(const ItemContent&) = delete;
        mime::TStream& Stream() const { return *FStream; }

    private:
        mime::TMimePart* FPart = nullptr;
        // The lines of a rest item, made for the writing.
        std::unique_ptr<mime::TMemoryStream> FRest;
        mime::TStream* FStream = nullptr;
    };
    // Streams of the store items; the items hold plain pointers to them.
    std::vector<std::unique_ptr<docfile::TDocFileStream>> FAttachmentStreams;
    // Numbers the names made up for unnamed inline images during one LoadAttachmentList.
    int FEmbeddedImageCounter = 1;
    // Numbers the names made up for other listed parts that name no file ("Attachment_1.eml").
    int FAttachmentNameCounter = 1;
    // The part shown as the body, set by DisplayBody; null while the placeholder is shown.
    // The attachment list leaves it out.
    mime::TMimePart* FBodyPart = nullptr;
    // The charset the body was read in for showing (see TakeBody), set by DisplayBody; raw
    // 8-bit bytes of the header are read in it too.
    std::optional<mime::TMimeChar> FBodyCharset;
    // The item of one part, if it gets one (its nested parts are not looked at). otherLeaves:
    // also list a leaf that is not the body and would otherwise be reachable nowhere; false
    // inside a message part, whose item already carries everything in it.
    // insideBodyAlternative: the part lies in the multipart/alternative that holds the body,
    // whose unnamed plain, HTML and enriched parts are other forms of the body.
    void AddPartItem(mime::TMimePart& part, bool otherLeaves, bool insideBodyAlternative);
    // The name of a listed part: its file name, else for a message part the name of its
    // Content-Type line, else "Attachment_" and the next number with the extension the
    // registry gives for its type (".txt" for text and message types it gives none for).
    // Never empty.
    std::string OwnPartName(const mime::TMimePart& part, const std::string& contentType);

    // ---- images and links: members added by the picture handling
public:
    // The first nested part below part (depth first, part itself excluded) with a
    // Content-ID line that names the reference's identifier: both are compared on the text
    // between their angle brackets (the whole trimmed text without them), ignoring case and
    // whatever the blanks after the colon. Reads the header fields of the part it finds
    // again, which resets a FileName set by someone else. The lines are looked up in an
    // index of the tree below part, built on first use and kept until another part is asked
    // about or another message is loaded.
    mime::TMimePart* FindPartByContentId(mime::TMimePart& part, const std::string& reference);
    bool IsImageBlocked(const std::string& url) const;
    // True after "Load Images", or when a site-list entry occurs in the URL (ignoring case).
    bool IsImageAllowed(const std::string& url) const;
    bool IsLinkBlocked(const std::string& url) const;
    // True when a site-list entry occurs in the URL (ignoring case).
    bool IsLinkAllowed(const std::string& url) const;
    // Replace the fetcher of remote pictures (libcurl by default; what it is still fetching
    // is dropped) and the launcher that opens allowed links (the desktop by default).
    void SetHttpFetcher(std::unique_ptr<HttpFetcher> fetcher);
    void SetUrlLauncher(std::unique_ptr<viewer::Opener> launcher) { RzLauncher1 = std::move(launcher); }
    // Remote pictures are fetched in the background, each address once per display of the
    // body; each is drawn when it arrives. Once none is left, one box lists the addresses
    // that gave no picture. Whether pictures are on their way or not yet drawn, or that box
    // is still to come.
    bool RemotePicturesBusy() const {
        return FRemotePending > 0 || !FArrivedPictures.empty() || !FFailedPictures.empty();
    }
    // Drops what is still being fetched: no picture and no box comes from it any more.
    // Runs when another message is loaded, "Load Images" is clicked and the window closes.
    void CancelRemotePictures();

private:
    // The identifier of every Content-ID line below root, upper-cased, with the first part
    // that has it in depth-first order.
    struct ContentIdIndex {
        const mime::TMimePart* root = nullptr;
        std::unordered_map<std::string, mime::TMimePart*> parts;
    };
    ContentIdIndex FContentIdIndex;
    // The answer to a "cid:" reference, by part. Kept only while the control loads the
    // document of one DisplayBody (a long one loads on after DisplayBody has returned), so
    // that a picture the document refers to many times is decoded once per load; a new
    // load (after "Load Images", say) decodes anew.
    struct CidAnswer {
        bool ok = false;
        QImage picture;
    };
    std::optional<std::map<const mime::TMimePart*, CidAnswer>> FCidAnswers;
    // Remote pictures asked for since the last CancelRemotePictures, by address.
    struct RemotePicture {
        size_t order = 0;  // of the first reference, for listing failures in document order
        QImage picture;    // null until one arrived
    };
    std::map<std::string, RemotePicture> FRemotePictures;
    int FRemotePending = 0;
    // Arrived and not yet put into the document, by address.
    std::map<std::string, QImage> FArrivedPictures;
    // Addresses that failed and are not listed in a box yet, with their order.
    std::vector<std::pair<size_t, std::string>> FFailedPictures;
    void RemotePictureArrived(const std::string& url, HttpFetcher::Result result);
    // Shows the box of failed addresses once nothing is pending and the body is in.
    void ReportFailedPictures();
    std::unique_ptr<HttpFetcher> FHttpFetcher;
    std::unique_ptr<viewer::Opener> RzLauncher1;
    friend struct ImagesTestAccess;

    // ---- printing: members added by the printing
public:
    // The block of header rows printed on top of the first page, from the rows' whole values
    // (HTML-escaped, so addresses in angle brackets and "&" print as written).
    QString PrintHeaderHtml() const;
    // Replace the printer (the default printer unless a test sets another).
    void SetPrinter(std::unique_ptr<Printer> printer) { FPrinter = std::move(printer); }

private:
    std::unique_ptr<Printer> FPrinter;

    friend struct EmailViewTestAccess;
};
