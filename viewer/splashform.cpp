/*
 * A frameless, always-on-top splash window with fixed child geometry. On its first show it queues
 * WMStartViewer, which runs after the window is painted. That call checks that the first argument
 * names a regular file. It then runs the message window or shows an error, and in both cases
 * requests the end of the program.
 */
#include "viewer/splashform.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <filesystem>
#include <memory>

#include "viewer/common/dialogs.h"
#include "viewer/emailview.h"
#include "viewer/glyphs.h"

namespace {

// The second family is used where the first is not installed; a pixel size keeps the text at the
// size the fixed child geometry was laid out for.
QFont TahomaFont(int pixelSize, bool bold = false) {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// A regular file (or a link to one). Folders, devices and pipes are no message file;
// a pipe would also block the reading for ever.
bool IsExistingFile(const std::string& path) {
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

}  // namespace

TForm1::TForm1(std::vector<std::string> arguments, std::function<void()> requestEnd)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      arguments_(std::move(arguments)),
      requestEnd_(requestEnd ? std::move(requestEnd) : std::function<void()>([] { QCoreApplication::quit(); })) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(kApplicationTitle));
    setFont(TahomaFont(11));
    // The child geometries below assume exactly this 288 x 134 size.
    setFixedSize(288, 134);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    RzPanel1 = new QFrame(this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setFrameShape(QFrame::Box);
    RzPanel1->setFrameShadow(QFrame::Plain);
    RzPanel1->setAutoFillBackground(true);
    QPalette pal = RzPanel1->palette();
    pal.setColor(QPalette::Window, QColor(208, 223, 189));  // the pale green
    RzPanel1->setPalette(pal);
    layout->addWidget(RzPanel1);

    // The children are placed at absolute coordinates inside the panel, not by a layout.
    Image1 = new QLabel(RzPanel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(SplashLogo());
    Image1->setGeometry(42, 26, 55, 55);

    Label1 = new QLabel(QStringLiteral("Ambervale Caseway\nE-Mail File Viewer"), RzPanel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(TahomaFont(13, true));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setGeometry(129, 6, 151, 32);

    Label2 = new QLabel(QStringLiteral("Reads CWM e-mail files"), RzPanel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(TahomaFont(11));
    QPalette grey = Label2->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    Label2->setPalette(grey);
    Label2->move(52, 117);
    Label2->adjustSize();
    // Width is the window's 288 minus the label's left edge of 52 minus 2 for the panel's box
    // frame, giving 234.
    Label2->resize(288 - 52 - 2, Label2->height());

    lblVersion = new QLabel(RzPanel1);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblVersion->setGeometry(136, 92, 147, 13);

    // With a 1920 x 1080 screen the centre is (960, 540), so the top left becomes (960 - 144, 540
    // - 67) = (816, 473).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() { lblVersion->setText(QStringLiteral("Version 2019 R1")); }

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show starts the viewer; showing the window again must not open a second one.
    if (startPosted_) return;
    startPosted_ = true;
    // Queued, so WMStartViewer runs on a later pass of the event loop, after this show has
    // finished.
    QMetaObject::invokeMethod(this, &TForm1::WMStartViewer, Qt::QueuedConnection);
}

void TForm1::WMStartViewer() {
    QCoreApplication::processEvents();  // the splash is painted before any further work
    // Index 1 is the first argument after the program; any further arguments are ignored.
    if (arguments_.size() >= 2 && IsExistingFile(arguments_[1])) {
        RunViewer(arguments_[1]);
        return;
    }
    AppDialogs().MessageBox("Unable to locate e-mail to display.", "Error", Dialogs::Icon::Error);
    requestEnd_();
}

void TForm1::RunViewer(const std::string& path) {
    std::string failure;
    bool failed = false;
    {
        // Owned here; the splash is only its parent on screen, so that it stays above.
        auto view = std::make_unique<TfrmEmailView>(this);
        // Every exception is caught so the end is always requested; the text is kept and shown
        // only after the block closes and the view is destroyed.
        try {
            view->ViewMessageFile(path);
        } catch (const std::exception& e) {
            failed = true;
            failure = e.what();
        } catch (...) {
            failed = true;
            failure = "Unexpected error";
        }
    }
    // The box comes before the end is requested: once the loop is told to end, Qt would
    // not show a modal box any more.
    if (failed) ShowExceptionBox(failure);
    // Reached on success and on failure alike.
    requestEnd_();
}
