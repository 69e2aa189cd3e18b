/*
 * Implements the e-mail viewer dialog. BuildLayout makes the tool bar, the header rows at fixed
 * places, a banner for held-back pictures, and a splitter holding the text/HTML pages and the
 * attachment list; every handler goes through RunHandler. LoadMessageFile drops the previous
 * message, parses the new one, shows the body, re-reads the header in the body's charset, and
 * fills the value rows from the header and a ".bcc" companion file. LayoutRows then moves the Sent
 * field and the show-list buttons with the window's width. The free helpers turn header lists and
 * day-count dates into row text.
 */
#include "viewer/emailview.h"

#include "viewer/common/qtext.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTime>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "mime/mimemess.h"
#include "mime/mimepart.h"
#include "viewer/attachments/companionfiles.h"
#include "viewer/common/dialogs.h"
#include "viewer/glyphs.h"
#include "viewer/header/rowheader.h"
#include "viewer/common/rowtext.h"
#include "viewer/header/valuelabel.h"

namespace {

// The margin of the header panel around its group box.
constexpr int kHeaderPanelMargin = 3;
// The row places of the designed window (792 pixels wide; its group box 786).
constexpr int kDesignedRowsWidth = 786;
// Left edge of every value column. The Sent caption and the show-list buttons are placed for the
// 786-pixel rows, and LayoutRows shifts them by however much wider the rows really are.
constexpr int kValueLeft = 80;
constexpr int kSentCaptionLeft = 464;
// The Sent value sits 32 pixels right of its caption, wherever LayoutRows moves the caption.
constexpr int kSentValueOffset = 496 - 464;
constexpr int kShowListButtonLeft = 768;
// Between a value and what follows it on its row, so that the two do not read as one.
constexpr int kGapBeforeSent = 8;
// The designed room between a list value's widest label and its button. LayoutRows keeps this gap
// fixed, so only the value's room grows with the window.
constexpr int kGapBeforeButton = kShowListButtonLeft - kValueLeft - TfrmEmailView::kMaxListLabelWidth;
constexpr int kRightMargin = 6;

// The URL label of the banner: underlined text in the highlight colour that runs its
// handler on a click.
class UrlLabel final : public QLabel {
public:
    UrlLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setCursor(Qt::PointingHandCursor);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, pal.color(QPalette::Highlight));
        setPalette(pal);
    }
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The handler runs only for a left-button release over the label, so a press dragged off
        // it does nothing. The base handler still runs afterwards.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
        QLabel::mouseReleaseEvent(event);
    }
};

// Runs its handler for Enter (either key) pressed on the widget it filters, and swallows it.
class EnterKeyFilter final : public QObject {
public:
    EnterKeyFilter(QObject* parent, std::function<void()> onEnter) : QObject(parent), onEnter_(std::move(onEnter)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only a plain Enter is taken; the keypad modifier is ignored because keypad Enter carries
        // it. Any other key press goes on to the widget.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        onEnter_();
        return true;
    }

private:
    std::function<void()> onEnter_;
};

// A pixel size rather than points keeps the text at one height on any screen resolution, as the
// fixed 13-pixel rows below assume.
QFont WindowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    return font;
}

QFrame* MakePanel(const char* name, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

QLabel* MakeLabel(const char* name, const QString& text, QWidget* parent, int left, int top) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    label->setText(text);
    // A caption is exactly as wide as its text in its own font and 13 pixels high, at a fixed
    // place that no layout manages.
    label->setGeometry(left, top, QFontMetrics(label->font()).horizontalAdvance(text), 13);
    return label;
}

ValueLabel* MakeValueLabel(const char* name, QWidget* parent, int left, int top) {
    auto* label = new ValueLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Value labels start zero pixels wide; LayoutRows gives them their width through Fit.
    label->setGeometry(left, top, 0, 13);
    return label;
}

QToolButton* MakeShowListButton(const char* name, QWidget* parent, int left, int top) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(QIcon(ShowListGlyph()));
    button->setIconSize(QSize(8, 8));
    button->setGeometry(left, top, 15, 15);
    button->setAutoRaise(true);
    // Hidden at first; LayoutRows sets its visibility from what its row's Fit returns.
    button->hide();
    return button;
}

QToolButton* MakeToolButton(const char* name, const QString& caption, const QPixmap& glyph, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setIcon(QIcon(glyph));
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // A fixed 80×40 button with the caption under a 24-pixel icon, flat until hovered.
    button->setFixedSize(80, 40);
    button->setAutoRaise(true);
    return button;
}

// The locale's long time format without its time-zone field: the dates shown are local
// times without a zone.
QString LongTimeFormatWithoutZone(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A single quote opens or closes a literal section, so a 't' inside quotes is kept. The
        // quote itself is copied. For example, "HH:mm:ss t" becomes "HH:mm:ss " and trimming drops
        // the trailing blank.
        if (c == QLatin1Char('\'')) quoted = !quoted;
        if (!quoted && c == QLatin1Char('t')) continue;
        out += c;
    }
    return out.trimmed();
}

}  // namespace

// ---------------------------------------------------------------- free helpers

namespace {

// Appends text without its double quotes to out, stopping when out holds maxBytes bytes.
void AppendWithoutQuotes(std::string& out, std::string_view text, std::size_t maxBytes) {
    for (char c : text) {
        // The limit is checked before each character, so out never passes maxBytes. A multi-byte
        // character may be cut at the limit, which RowText later drops.
        if (out.size() >= maxBytes) return;
        if (c != '"') out += c;
    }
}

}  // namespace

std::string StripQuotes(std::string_view text, std::size_t maxBytes) {
    std::string out;
    // Reserves no more than the result can hold.
    out.reserve(std::min(text.size(), maxBytes));
    AppendWithoutQuotes(out, text, maxBytes);
    return out;
}

std::string ListText(const mime::TLineList& items, std::size_t maxBytes) {
    std::string out;
    bool first = true;
    for (std::string_view item : items) {
        // Once out reaches maxBytes, no further comma or item is added. The check comes before the
        // comma, so the comma can at most bring out up to maxBytes. For example, items "a b" <a@x>
        // and c give: a b <a@x>,c
        if (out.size() >= maxBytes) break;
        if (!first) out += ',';
        first = false;
        AppendWithoutQuotes(out, item, maxBytes);
    }
    return out;
}

std::string DateTimeText(double dateTime) {
    // Zero stands for no date, and NaN or infinity cannot be converted; both give an empty text.
    if (dateTime == 0 || !std::isfinite(dateTime)) return {};
    const double days = std::trunc(dateTime);
    // The whole part counts days from the base date below, and the fraction's distance from it is
    // the time of day, so a negative value still gets a time. For 2.75, days is 2 and ms is
    // 64800000, giving 18:00:00 two days after the base date.
    long long ms = std::llround(std::fabs(dateTime - days) * 86400000.0);
    // Rounding can reach a whole day, which QTime cannot hold; it is kept at the day's last
    // millisecond.
    if (ms >= 86400000) ms = 86399999;
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
    const QLocale locale = QLocale::system();
    QString text = locale.toString(date, QLocale::ShortFormat);
    // A time of exactly midnight, to the second, shows the date alone; milliseconds are never
    // shown.
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        text += QLatin1Char(' ') + locale.toString(time, LongTimeFormatWithoutZone(locale));
    return text.toUtf8().toStdString();
}

// The whole file's bytes, read by the mime library's reader, copied into a string.
std::string ReadWholeFile(const std::string& path) { return std::string(mime::ReadFileBytes(path).View()); }

// ---------------------------------------------------------------- the window

TfrmEmailView::TfrmEmailView(QWidget* parent) : QDialog(parent) {
    // The widgets are made before FormCreate resets the fields.
    BuildLayout();
    FormCreate();
}

TfrmEmailView::~TfrmEmailView() { FormDestroy(); }

void TfrmEmailView::FormCreate() {
    FBccList.Clear();
    FSiteList.clear();
    // A new window starts with no blind copies, no sites and the link policy "DISALLOW".
    FLinkPolicy = "DISALLOW";
}

void TfrmEmailView::FormDestroy() {
    FBccList.Clear();
    FSiteList.clear();
    // The content-id index is cleared before the message it points into is reset.
    FContentIdIndex = {};
    FMessage.reset();
    FPlaceholderPart.reset();
    FAttachmentStreams.clear();
    FAttachmentStore.reset();
}

void TfrmEmailView::BuildLayout() {
    setObjectName(QStringLiteral("frmEmailView"));
    setWindowTitle(QStringLiteral("Ambervale Caseway E-mail Message"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    setFont(WindowFont());
    setMinimumWidth(kMinWidth);
    // The designed size; the row constants above are measured against its 786-pixel group box.
    resize(792, 543);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // 1. tool bar
    RzPanel1 = MakePanel("RzPanel1", this);
    // The tool bar and header panels have fixed heights, so only the body area grows with the
    // window.
    RzPanel1->setFixedHeight(47);
    auto* panel1Layout = new QHBoxLayout(RzPanel1);
    panel1Layout->setContentsMargins(3, 3, 3, 3);
    RzToolbar1 = new QToolBar(RzPanel1);
    RzToolbar1->setObjectName(QStringLiteral("RzToolbar1"));
    RzToolbar1->setMovable(false);
    RzToolbar1->setFloatable(false);
    BtnClose = MakeToolButton("BtnClose", QStringLiteral("&Close"), CloseGlyph(), RzToolbar1);
    BtnPrint = MakeToolButton("BtnPrint", QStringLiteral("Print"), PrintGlyph(), RzToolbar1);
    RzToolbar1->addWidget(BtnClose);
    RzToolbar1->addWidget(BtnPrint);
    panel1Layout->addWidget(RzToolbar1);
    panel1Layout->addStretch(1);
    root->addWidget(RzPanel1);

    // 2. header rows
    RzPanel2 = MakePanel("RzPanel2", this);
    RzPanel2->setFixedHeight(99);
    auto* panel2Layout = new QVBoxLayout(RzPanel2);
    panel2Layout->setContentsMargins(kHeaderPanelMargin, kHeaderPanelMargin, kHeaderPanelMargin, kHeaderPanelMargin);
    RzGroupBox1 = new QGroupBox(RzPanel2);
    RzGroupBox1->setObjectName(QStringLiteral("RzGroupBox1"));
    panel2Layout->addWidget(RzGroupBox1);
    // Places in the designed window; LayoutRows moves them with the window's width.
    Label1 = MakeLabel("Label1", QStringLiteral("From:"), RzGroupBox1, 16, 10);
    Label2 = MakeLabel("Label2", QStringLiteral("To:"), RzGroupBox1, 16, 26);
    Label3 = MakeLabel("Label3", QStringLiteral("Cc:"), RzGroupBox1, 16, 42);
    Label8 = MakeLabel("Label8", QStringLiteral("BCc:"), RzGroupBox1, 16, 58);
    Label4 = MakeLabel("Label4", QStringLiteral("Subject:"), RzGroupBox1, 16, 74);
    Label5 = MakeLabel("Label5", QStringLiteral("Sent:"), RzGroupBox1, kSentCaptionLeft, 10);
    lblFrom = MakeValueLabel("lblFrom", RzGroupBox1, kValueLeft, 10);
    lblTo = MakeValueLabel("lblTo", RzGroupBox1, kValueLeft, 26);
    lblCC = MakeValueLabel("lblCC", RzGroupBox1, kValueLeft, 42);
    lblBcc = MakeValueLabel("lblBcc", RzGroupBox1, kValueLeft, 58);
    lblSubject = MakeValueLabel("lblSubject", RzGroupBox1, kValueLeft, 74);
    // At 464 + 32, the Sent value's place in the designed window.
    lblDateSent = MakeValueLabel("lblDateSent", RzGroupBox1, kSentCaptionLeft + kSentValueOffset, 10);
    // The buttons are 15 pixels high, one pixel above their 13-pixel rows, which centres them on
    // the row.
    btnShowTo = MakeShowListButton("btnShowTo", RzGroupBox1, kShowListButtonLeft, 25);
    btnShowCC = MakeShowListButton("btnShowCC", RzGroupBox1, kShowListButtonLeft, 41);
    btnShowBCC = MakeShowListButton("btnShowBCC", RzGroupBox1, kShowListButtonLeft, 57);
    root->addWidget(RzPanel2);

    // 3. banner for held-back remote pictures
    auto* bannerRow = new QWidget(this);
    auto* bannerRowLayout = new QHBoxLayout(bannerRow);
    bannerRowLayout->setContentsMargins(3, 0, 3, 0);
    pnlExternalImages = MakePanel("pnlExternalImages", bannerRow);
    pnlExternalImages->setFixedHeight(23);
    pnlExternalImages->setFrameShape(QFrame::StyledPanel);
    // A plain QFrame paints its Window colour only with auto-fill on. The tooltip colours set it
    // apart from the window.
    pnlExternalImages->setAutoFillBackground(true);
    {
        QPalette pal = pnlExternalImages->palette();
        pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
        pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
        pnlExternalImages->setPalette(pal);
    }
    auto* bannerLayout = new QHBoxLayout(pnlExternalImages);
    bannerLayout->setContentsMargins(2, 0, 4, 0);
    lblExternalImages = new QLabel(
        QStringLiteral(" This message contains external images which were not loaded for safety and performance reasons."),
        pnlExternalImages);
    lblExternalImages->setObjectName(QStringLiteral("lblExternalImages"));
    lblExternalImages->setTextFormat(Qt::PlainText);
    auto* link = new UrlLabel(QStringLiteral("Load Images"), pnlExternalImages);
    link->setObjectName(QStringLiteral("lnkLoadImages"));
    link->setTextFormat(Qt::PlainText);
    QFont linkFont;
    linkFont.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    linkFont.setPixelSize(11);
    linkFont.setUnderline(true);
    link->setFont(linkFont);
    // Goes through RunHandler like every other handler here, so an exception from it reaches the
    // error box.
    link->onClick = [this] { RunHandler([this] { lnkLoadImagesClick(); }); };
    lnkLoadImages = link;
    bannerLayout->addWidget(lblExternalImages, 1);
    bannerLayout->addWidget(lnkLoadImages, 0, Qt::AlignRight | Qt::AlignVCenter);
    bannerRowLayout->addWidget(pnlExternalImages);
    // While the banner is hidden, the row around it takes no height, so the body moves up.
    pnlExternalImages->hide();
    root->addWidget(bannerRow);

    // 4./5. body area with the splitter
    RzPanel3 = MakePanel("RzPanel3", this);
    auto* panel3Layout = new QVBoxLayout(RzPanel3);
    panel3Layout->setContentsMargins(3, 3, 3, 3);
    RzPanel4 = MakePanel("RzPanel4", RzPanel3);
    RzPanel4->setFrameShape(QFrame::StyledPanel);
    auto* panel4Layout = new QVBoxLayout(RzPanel4);
    panel4Layout->setContentsMargins(1, 1, 1, 1);
    RzSplitter1 = new QSplitter(Qt::Vertical, RzPanel4);
    RzSplitter1->setObjectName(QStringLiteral("RzSplitter1"));
    RzSplitter1->setHandleWidth(7);
    // Neither the body nor the list can be dragged down to nothing.
    RzSplitter1->setChildrenCollapsible(false);
    panel4Layout->addWidget(RzSplitter1);
    panel3Layout->addWidget(RzPanel4);
    root->addWidget(RzPanel3, 1);

    // 6. notebook: "Text" first, "Html" second
    Notebook1 = new QStackedWidget(RzSplitter1);
    Notebook1->setObjectName(QStringLiteral("Notebook1"));
    pageText = new QWidget(Notebook1);
    pageText->setObjectName(QStringLiteral("Text"));
    pageText->setWindowTitle(QStringLiteral("Text"));
    auto* textLayout = new QVBoxLayout(pageText);
    textLayout->setContentsMargins(0, 0, 0, 0);
    edText = new QPlainTextEdit(pageText);
    edText->setObjectName(QStringLiteral("edText"));
    edText->setReadOnly(true);
    edText->setFrameShape(QFrame::NoFrame);
    edText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont memoFont;
    memoFont.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
    memoFont.setPixelSize(15);
    edText->setFont(memoFont);
    textLayout->addWidget(edText);
    pageHtml = new QWidget(Notebook1);
    pageHtml->setObjectName(QStringLiteral("Html"));
    pageHtml->setWindowTitle(QStringLiteral("Html"));
    auto* htmlLayout = new QVBoxLayout(pageHtml);
    htmlLayout->setContentsMargins(0, 0, 0, 0);
    pnl1 = MakePanel("pnl1", pageHtml);
    auto* pnl1Layout = new QVBoxLayout(pnl1);
    pnl1Layout->setContentsMargins(0, 0, 0, 0);
    wpEdPreview = new RichTextView(pnl1);
    wpEdPreview->setObjectName(QStringLiteral("wpEdPreview"));
    wpEdPreview->setFrameShape(QFrame::NoFrame);
    pnl1Layout->addWidget(wpEdPreview);
    htmlLayout->addWidget(pnl1);
    Notebook1->addWidget(pageText);
    Notebook1->addWidget(pageHtml);
    // The HTML page shows first. ShowPage and ActivePage find pages by the window title set on
    // each.
    Notebook1->setCurrentWidget(pageHtml);

    // 7./8. attachment list and its popup menu
    RzListView1 = new QTreeWidget(RzSplitter1);
    RzListView1->setObjectName(QStringLiteral("RzListView1"));
    RzListView1->setColumnCount(3);
    RzListView1->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Type")});
    RzListView1->setRootIsDecorated(false);
    RzListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RzListView1->setAllColumnsShowFocus(true);
    RzListView1->setUniformRowHeights(true);
    RzListView1->header()->setMinimumSectionSize(75);
    // Columns size to their contents but are never narrower than 75 pixels.
    RzListView1->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    RzListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    pmuAttachements = new QMenu(this);
    pmuAttachements->setObjectName(QStringLiteral("pmuAttachements"));
    Save1 = pmuAttachements->addAction(QStringLiteral("&Save As"));
    Save1->setObjectName(QStringLiteral("Save1"));
    SaveAll1 = pmuAttachements->addAction(QStringLiteral("Save All ..."));
    SaveAll1->setObjectName(QStringLiteral("SaveAll1"));

    RzSplitter1->addWidget(Notebook1);
    RzSplitter1->addWidget(RzListView1);
    // Extra height goes to the notebook. The list keeps the 95 pixels that
    // SetAttachmentPaneVisible also gives it.
    RzSplitter1->setStretchFactor(0, 1);
    RzSplitter1->setStretchFactor(1, 0);
    RzSplitter1->setSizes({264, 95});
    // The list stays hidden until a loaded message has attachments.
    RzListView1->hide();

    // Handlers. Exceptions that leave one are shown in the default error box.
    connect(BtnClose, &QToolButton::clicked, this, [this] { RunHandler([this] { BtnCloseClick(); }); });
    connect(BtnPrint, &QToolButton::clicked, this, [this] { RunHandler([this] { BtnPrintClick(); }); });
    connect(btnShowTo, &QToolButton::clicked, this, [this] { RunHandler([this] { btnShowToClick(); }); });
    connect(btnShowCC, &QToolButton::clicked, this, [this] { RunHandler([this] { btnShowCCClick(); }); });
    connect(btnShowBCC, &QToolButton::clicked, this, [this] { RunHandler([this] { btnShowBCCClick(); }); });
    connect(RzListView1, &QTreeWidget::itemDoubleClicked, this,
            [this] { RunHandler([this] { RzListView1DblClick(); }); });
    // Enter on the list opens the current attachment, as a double click does.
    RzListView1->installEventFilter(new EnterKeyFilter(RzListView1, [this] {
        if (RzListView1->currentItem()) RunHandler([this] { RzListView1DblClick(); });
    }));
    auto* print = new QShortcut(QKeySequence::Print, this);
    connect(print, &QShortcut::activated, this, [this] { RunHandler([this] { BtnPrintClick(); }); });
    connect(RzListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmuAttachements->popup(RzListView1->viewport()->mapToGlobal(pos)); });
    connect(pmuAttachements, &QMenu::aboutToShow, this, [this] { RunHandler([this] { pmuAttachementsPopup(); }); });
    connect(Save1, &QAction::triggered, this, [this] { RunHandler([this] { Save1Click(); }); });
    connect(SaveAll1, &QAction::triggered, this, [this] { RunHandler([this] { SaveAll1Click(); }); });
    wpEdPreview->SetImageRequestHandler([this](RichTextImageRequest& request) {
        return wpEdPreviewRequestHTTPImage(request);
    });
    // Closing drops what is still being fetched, and the rest of a body still being read
    // (which would ask for more pictures).
    connect(this, &QDialog::finished, this, [this] {
        CancelRemotePictures();
        wpEdPreview->StopReading();
    });
    wpEdPreview->SetHyperlinkHandler([this](const std::string& url) {
        // Links go through RunHandler too, so an exception from following one is shown rather than
        // lost.
        RunHandler([this, &url] { wpEdPreviewHyperLinkEvent(url); });
    });
}

std::string TfrmEmailView::ActivePage() const {
    // The current page's title as UTF-8, or empty when the notebook has no page.
    return Notebook1->currentWidget() ? Notebook1->currentWidget()->windowTitle().toStdString() : std::string();
}

void TfrmEmailView::ShowPage(const std::string& caption) {
    // A caption with no matching page leaves the page as it is; if several pages match, the last
    // one wins.
    for (int i = 0; i < Notebook1->count(); ++i)
        if (Notebook1->widget(i)->windowTitle() == ToQ(caption)) Notebook1->setCurrentIndex(i);
}

// isHidden reports the pane's own state even while the window itself is not yet shown, where
// isVisible would be false.
bool TfrmEmailView::AttachmentPaneVisible() const { return !RzListView1->isHidden(); }

void TfrmEmailView::SetAttachmentPaneVisible(bool visible) {
    RzListView1->setVisible(visible);
    // The notebook gets what is left after 95 pixels for the list and the handle, at least 1. A
    // splitter 400 high with a 7-pixel handle gives {298, 95}.
    if (visible) RzSplitter1->setSizes({qMax(1, RzSplitter1->height() - 95 - RzSplitter1->handleWidth()), 95});
}

void TfrmEmailView::SetValueLabel(ValueLabel* label, std::string_view text) {
    // Every value row goes through RowText: one line, cut to kMaxRowTextBytes.
    label->SetValue(RowText(text, kMaxRowTextBytes));
}

void TfrmEmailView::LayoutRows() {
    // The group box spans the window but for the panel's margins; judged from the window's
    // width, the rows are right also before the window's layout has run.
    const int rowsWidth = width() - 2 * kHeaderPanelMargin;
    // How much wider than designed the rows are, or negative when they are narrower.
    const int grown = rowsWidth - kDesignedRowsWidth;

    // Fitted to the whole row first, so that its width is known when placing the caption.
    lblDateSent->Fit(rowsWidth);
    // The Sent caption moves right with the window, but never so far that its value and the right
    // margin no longer fit, and never left of the value column. At width 892, rowsWidth is 886 and
    // grown is 100. The caption wants 564; with a 120-pixel date the limit is 886−6−120−32 = 728,
    // so 564 it is.
    const int sentLeft =
        std::max(kValueLeft, std::min(kSentCaptionLeft + grown,
                                      rowsWidth - kRightMargin - lblDateSent->width() - kSentValueOffset));
    Label5->move(sentLeft, Label5->y());
    lblDateSent->move(sentLeft + kSentValueOffset, lblDateSent->y());
    // Refitted to the room actually left after the move.
    lblDateSent->Fit(rowsWidth - kRightMargin - lblDateSent->x());
    // From gets what lies between the value column and the Sent caption, less the gap.
    lblFrom->Fit(sentLeft - kGapBeforeSent - kValueLeft);

    const int buttonLeft = kShowListButtonLeft + grown;
    // List values get the room up to their button, less the designed gap; the buttons move with
    // the window's width.
    const int listRoom = buttonLeft - kGapBeforeButton - kValueLeft;
    for (auto [label, button] : {std::pair{lblTo, btnShowTo}, std::pair{lblCC, btnShowCC}, std::pair{lblBcc, btnShowBCC}}) {
        button->move(buttonLeft, button->y());
        // Each button is shown or hidden by what Fit returns for its row's value in that room.
        button->setVisible(label->Fit(listRoom));
    }
    // Subject has no button but gets the same width, so its end lines up with the list values.
    lblSubject->Fit(listRoom);
}

void TfrmEmailView::resizeEvent(QResizeEvent* event) {
    // The base handler runs first, then the rows are placed for the new width.
    QDialog::resizeEvent(event);
    LayoutRows();
}

void TfrmEmailView::ShowList(const mime::TLineList& items) { AppDialogs().ListBox(items, kApplicationTitle); }

// Escape and the title bar's close button reach reject, which ends with mrCancel just as Close
// does.
void TfrmEmailView::BtnCloseClick() { done(mrCancel); }

void TfrmEmailView::reject() { done(mrCancel); }

bool TfrmEmailView::ViewMessageFile(const std::string& path) {
    LoadMessageFile(path);
    // Centred on the primary screen's free area at the window's current size. Without a screen,
    // the window stays where it is.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    // Modal; true only when the dialog ends with mrOk.
    return exec() == mrOk;
}

// To and Cc come from the parsed header and Bcc from the companion file read at load, so a message
// must be loaded first.
void TfrmEmailView::btnShowToClick() { ShowList(FMessage->Header().ToList()); }
void TfrmEmailView::btnShowCCClick() { ShowList(FMessage->Header().CCList()); }
void TfrmEmailView::btnShowBCCClick() { ShowList(FBccList); }

void TfrmEmailView::LoadMessageFile(const std::string& path) {
    // Everything left from a previous message is dropped before the new message object is made.
    FLoadImages = false;
    HourGlassGuard hourGlass;
    FContentIdIndex = {};  // it points into the message replaced here
    CancelRemotePictures();
    // Built with RowHeader as the header class, which the cast in ReadHeaderInBodyCharset relies
    // on.
    FMessage = std::make_unique<mime::TMimeMess>(RowHeader::Class());
    FBccList.Clear();  // a message without a ".bcc" file has no blind copies
    RzListView1->clear();
    SetAttachmentPaneVisible(false);
    FMessageFileName = path;
    // A NUL is data here: binary and UTF-16 parts hold them, and the rest of the message
    // (later parts, attachments) comes after.
    FMessage->Lines().LoadFromFile(path, mime::TLineList::NulByte::IsData);
    FMessage->ParseMessage();

    // The body first: raw 8-bit bytes in the header are read in the charset it declares.
    DisplayBody();
    ReadHeaderInBodyCharset();

    const mime::TMessHeader& header = FMessage->Header();
    // One byte over the row limit makes RowText see the text as longer. It then ends the row with
    // "…" and drops any character that the limit split.
    SetValueLabel(lblFrom, StripQuotes(header.From(), kMaxRowTextBytes + 1));
    SetValueLabel(lblTo, ListText(header.ToList(), kMaxRowTextBytes + 1));
    SetValueLabel(lblCC, ListText(header.CCList(), kMaxRowTextBytes + 1));
    const std::string bccPath = viewer::CompanionPath(path, ".bcc");
    std::error_code noFile;  // a folder (or pipe) of that name is no companion file
    // The error_code form does not throw; a path that cannot be checked counts as no file.
    if (std::filesystem::is_regular_file(bccPath, noFile)) {
        FBccList.SetText(ReadWholeFile(bccPath));
        SetValueLabel(lblBcc, ListText(FBccList, kMaxRowTextBytes + 1));
    } else {
        // Clears the Bcc row, so none is left from a previous message.
        SetValueLabel(lblBcc, {});
    }
    // The subject is passed whole; RowText itself cuts it.
    SetValueLabel(lblSubject, header.Subject());
    // Empty when the header's date is zero or not finite.
    SetValueLabel(lblDateSent, DateTimeText(header.Date()));
    // All values are set, so the rows can now be fitted to them and to the window.
    LayoutRows();

    LoadAttachmentList();
    // The pane shows only when the message has at least one attachment.
    SetAttachmentPaneVisible(RzListView1->topLevelItemCount() > 0);
}

void TfrmEmailView::ReadHeaderInBodyCharset() {
    // The cast holds because LoadMessageFile builds every message with RowHeader::Class().
    auto& header = static_cast<RowHeader&>(FMessage->Header());
    // Nothing to do unless the header held raw 8-bit bytes and a body part with a known charset
    // was found.
    if (!header.HadRawBytes() || !FBodyPart || !FBodyCharset) return;
    const mime::TMimeChar charset = *FBodyCharset;
    if (charset == mime::TMimeChar::UTF_8 || charset == header.RawByteCharset()) return;  // read so already
    header.SetRawByteCharset(charset);
    // The header is read again from the message's raw lines, now in the body's charset.
    header.ReadLines(FMessage->Lines());
}
