#include "viewer/bodydisplay/richtextview.h"

#include "viewer/bodydisplay/bodytext.h"
#include "viewer/bodydisplay/documentfill.h"
#include "viewer/bodydisplay/placeholderimage.h"
#include "viewer/bodydisplay/progressivefill.h"
#include "viewer/bodydisplay/safedocument.h"
#include "viewer/common/dialogs.h"
#include "viewer/common/qtext.h"
#include "viewer/common/slowdown.h"
#include "viewer/pictures/emailutils.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QLabel>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

QString NoteFor(HtmlReader::Form form) {
    switch (form) {
        case HtmlReader::Form::kWithoutStyles:
            return QStringLiteral("This message is shown without its styles: with them it takes too long to display.");
        case HtmlReader::Form::kAsText:
            return QStringLiteral(
                "This message is shown as plain text: its formatting takes too long or too much memory to display.");
        case HtmlReader::Form::kAsWritten:
            break;
    }
    return {};
}

}  // namespace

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

RichTextView::RichTextView(QWidget* parent)
    : QTextBrowser(parent),
      firstPieceMs_(kFirstPieceMs * kSlowdown),
      firstPieceWithoutStylesMs_(kFirstPieceWithoutStylesMs * kSlowdown),
      nextPieceMs_(kNextPieceMs * kSlowdown),
      fill_(new ProgressiveFill(this)) {
    setDocument(new SafeTextDocument(this));
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // The width a document is laid out at changes only with the window's: a scroll bar that
    // came and went with the document's height would lay it out again each time.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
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
    budget_.setSingleShot(true);
    connect(&budget_, &QTimer::timeout, this, [this] { FallBack(); });
    putIn_.setSingleShot(true);
    connect(&putIn_, &QTimer::timeout, this, [this] { PutPiecesIn(false); });
    // The note above a body shown in a simpler form: one line, in the colours of a tooltip.
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("lblSimplified"));
    note_->setTextFormat(Qt::PlainText);
    note_->setAutoFillBackground(true);
    note_->setContentsMargins(4, 2, 4, 2);
    QPalette pal = note_->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    note_->setPalette(pal);
    note_->hide();
}

RichTextView::~RichTextView() {
    fill_->Cancel();
    reader_.reset();
}

void RichTextView::SetTimeBudgets(int firstPieceMs, int firstPieceWithoutStylesMs, int nextPieceMs) {
    firstPieceMs_ = firstPieceMs;
    firstPieceWithoutStylesMs_ = firstPieceWithoutStylesMs;
    nextPieceMs_ = nextPieceMs;
}

bool RichTextView::LooksLikeHtml(const std::string& text) { return ::LooksLikeHtml(text); }

QVariant RichTextView::loadResource(int type, const QUrl&) {
    if (type == QTextDocument::ImageResource) return TransparentPixel();
    return QByteArray("");
}

void RichTextView::ShowDocument(QTextDocument* doc) {
    QTextDocument* old = document();
    if (doc->parent() != this) doc->setParent(this);
    setDocument(doc);
    if (old != doc && old->parent() == this) delete old;
}

void RichTextView::Clear() {
    ++loads_;
    budget_.stop();
    reader_.reset();
    putIn_.stop();
    waiting_.clear();
    fill_->Cancel();
    pending_ = false;
    text_.reset();
    loadedText_.reset();
    answers_.clear();
    pictures_.clear();
    imageRequests_ = 0;
    shownForm_ = Form::kAsWritten;
    ShowNote();
    ShowDocument(new SafeTextDocument(this));
}

void RichTextView::StopReading() {
    budget_.stop();
    reader_.reset();
    putIn_.stop();
    waiting_.clear();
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
    const bool html = format == "HTML" || (format == "AUTO" && ::LooksLikeHtml(*text));
    // An HTML text is made UTF-8 by its reading, off this thread.
    if (!html && !IsValidUtf8(*text)) text = std::make_shared<const std::string>(Utf8Text(std::string(*text)));
    loadedFormat_ = html ? "HTML" : "TEXT";
    text_ = std::move(text);
    pending_ = true;
    if (now || isVisible()) Build();
}

const std::string& RichTextView::LoadedText() const {
    static const std::string empty;
    if (loadedText_) return *loadedText_;
    return text_ ? *text_ : empty;
}

QString RichTextView::Note() const { return note_->isHidden() ? QString() : note_->text(); }

void RichTextView::Build() {
    pending_ = false;
    if (loadedFormat_ == "HTML") {
        StartReading(Form::kAsWritten);
        return;
    }
    ShowPlainText(text_);
}

void RichTextView::ShowPlainText(std::shared_ptr<const std::string> text) {
    loadedText_ = text;
    auto* doc = new SafeTextDocument(this);
    std::unique_ptr<DocumentFill> fill = MakePlainTextFill(*doc, std::move(text), true);
    const bool more = fill->Step();
    ShowDocument(doc);
    if (more)
        fill_->Start(std::move(fill), [this] { LoadFinished(); });
    else
        LoadFinished();
}

void RichTextView::StartReading(Form form) {
    form_ = form;
    firstPieceIn_ = false;
    nextReference_ = 0;
    const int load = loads_;
    const auto current = [this, load] { return load == loads_; };
    HtmlReader::Listener listener;
    listener.prepared = [this, current](std::shared_ptr<const std::string> text, HtmlReader::Plan plan) {
        if (current()) Prepared(std::move(text), plan);
    };
    listener.pictures = [this, current](const std::vector<QString>& names) {
        return current() ? AnswerPictures(names) : std::vector<QImage>();
    };
    listener.piece = [this, current](std::unique_ptr<QTextDocument> piece, const std::vector<QString>& names,
                                     bool last) {
        if (current()) PieceRead(std::move(piece), names, last);
    };
    listener.tooCostly = [this, current] {
        if (current()) FallBack();
    };
    reader_ = std::make_unique<HtmlReader>(std::move(listener));
    reader_->Start(text_, form, isVisible() ? viewport()->width() : 780);
    if (form != Form::kAsText)
        budget_.start(form == Form::kAsWritten ? firstPieceMs_ : firstPieceWithoutStylesMs_);
}

void RichTextView::Prepared(std::shared_ptr<const std::string> text, HtmlReader::Plan plan) {
    switch (plan) {
        case HtmlReader::Plan::kPieces:
            loadedText_ = std::move(text);
            loadedFormat_ = "HTML";
            return;
        case HtmlReader::Plan::kTooLarge:
        case HtmlReader::Plan::kUnchanged:
            FallBack();
            return;
        case HtmlReader::Plan::kText:
            reader_.reset();
            // The HTML is done with: only the text is shown (and printed) from here on.
            text_.reset();
            loadedFormat_ = "TEXT";
            shownForm_ = Form::kAsText;
            ShowNote();
            ShowPlainText(std::move(text));
            return;
    }
}

std::vector<QImage> RichTextView::AnswerPictures(const std::vector<QString>& names) {
    const int load = loads_;
    struct Answering {
        bool& flag;
        explicit Answering(bool& f) : flag(f) { flag = true; }
        ~Answering() { flag = false; }
    } answering{answering_};
    std::vector<QImage> pictures;
    pictures.reserve(names.size());
    for (const QString& name : names) {
        QImage picture;
        if (nextReference_ < answers_.size()) {
            picture = answers_[nextReference_];
        } else {
            RichTextImageRequest request(name.toUtf8().toStdString());
            ++imageRequests_;
            if (imageHandler_) RunHandler([&] { imageHandler_(request); });
            if (load != loads_) return {};  // another load began (from inside a message box)
            picture = request.HasPicture() ? request.Picture() : TransparentPixel();
            answers_.push_back(picture);
        }
        ++nextReference_;
        // Every reference gets a resource of its own (answer or placeholder), so no later
        // lookup falls through to Qt.
        pictures_[QUrl(name)] = picture;
        pictures.push_back(picture);
    }
    return pictures;
}

void RichTextView::PieceRead(std::unique_ptr<QTextDocument> piece, const std::vector<QString>& names, bool last) {
    if (last) {
        budget_.stop();
        reader_.reset();  // the reading is done; its pieces may still be waiting to go in
    } else {
        budget_.start(nextPieceMs_);
    }
    if (waiting_.empty()) waitingSince_.start();
    waiting_.push_back({std::move(piece), names, last});
    // Put in from a timer, not here: reports that came together are handled together, and
    // each of them putting its piece in would keep the event loop that much longer.
    if (!putIn_.isActive()) putIn_.start(0);
}

bool RichTextView::LayoutBehind() const {
    const QTextDocument* doc = document();
    if (doc->pageSize().width() <= 0) return false;  // nothing is laid out
    QTextBlock block = doc->lastBlock();
    for (int i = 0; i < 100 && block.isValid() && !block.isVisible(); ++i) block = block.previous();
    return block.isValid() && block.isVisible() && block.layout()->lineCount() == 0;
}

void RichTextView::PutPiecesIn(bool now) {
    QElapsedTimer turn;
    turn.start();
    while (!waiting_.empty()) {
        // One turn of the event loop puts in what fits in about ProgressiveFill's turn. A
        // piece put at the end of a document whose layout has not reached its end yet makes
        // Qt lay out everything before it at once: it waits (a while at most) for the layout.
        if (!now && firstPieceIn_) {
            if (LayoutBehind() && waitingSince_.elapsed() < kLayoutWaitMs) {
                putIn_.start(10);  // about one step of Qt's layout
                return;
            }
            if (turn.elapsed() >= ProgressiveFill::kTurnMilliseconds) {
                putIn_.start(0);
                return;
            }
        }
        Piece next = std::move(waiting_.front());
        waiting_.pop_front();
        waitingSince_.start();
        // The pictures as answered by now (a remote one may have arrived since the piece was read).
        QTextDocument* doc = firstPieceIn_ ? document() : next.doc.get();
        for (const QString& name : next.names) {
            const QUrl key(name);
            const auto it = pictures_.find(key);
            doc->addResource(QTextDocument::ImageResource, key,
                             it != pictures_.end() ? it->second : TransparentPixel());
        }
        if (!firstPieceIn_) {
            firstPieceIn_ = true;
            shownForm_ = form_;
            ShowNote();
            ShowDocument(next.doc.release());
        } else {
            AppendPiece(*doc, *next.doc);
        }
        if (next.last) LoadFinished();
    }
}

void RichTextView::FallBack() {
    budget_.stop();
    reader_.reset();
    putIn_.stop();
    waiting_.clear();
    StartReading(form_ == Form::kAsWritten ? Form::kWithoutStyles : Form::kAsText);
}

void RichTextView::ShowNote() {
    const QString text = NoteFor(shownForm_);
    note_->setText(text);
    note_->setVisible(!text.isEmpty());
    setViewportMargins(0, text.isEmpty() ? 0 : note_->sizeHint().height(), 0, 0);
    PlaceNote();
}

void RichTextView::PlaceNote() {
    const int frame = frameWidth();
    note_->setGeometry(frame, frame, width() - 2 * frame, note_->sizeHint().height());
}

void RichTextView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    PlaceNote();
}

void RichTextView::LoadFinished() {
    if (loadFinished_) loadFinished_();
}

bool RichTextView::Loading() const { return reader_ != nullptr || !waiting_.empty() || fill_->Running(); }

void RichTextView::FinishLoading() {
    // Waiting while a picture is answered would wait for ever: the reading waits for it.
    if (finishing_ || answering_) return;
    finishing_ = true;
    while (reader_)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    finishing_ = false;
    PutPiecesIn(true);
    fill_->Finish();
}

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
    const auto it = pictures_.find(QUrl(ToQ(reference)));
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
        const QUrl key(name);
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
