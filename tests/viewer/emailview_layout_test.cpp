// What a user sees of a freshly created message window, before any message is loaded.
#include "viewer/emailview.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emailview_test_support.h"
#include "viewer/attachments/opener.h"
#include "viewer/print/printer.h"

namespace {

// Looks a widget up by object name among all of the window's descendants, since findChild searches
// recursively; it returns null when no descendant has both that name and that type.
template <class W>
W* Find(const QWidget& window, const char* name) {
    return window.findChild<W*>(QString::fromLatin1(name));
}

// Checks a default-constructed window against fixed captions, pixel positions and sizes, so any
// layout change in TfrmEmailView has to be repeated here.
TEST(EmailViewLayout, HasEveryComponentWithItsCaptionAndPlace) {
    TfrmEmailView view;
    EXPECT_EQ(view.windowTitle(), "Ambervale Caseway E-mail Message");
    EXPECT_EQ(view.size(), QSize(792, 543));
    EXPECT_EQ(view.font().pixelSize(), 11);

    ASSERT_NE(Find<QToolButton>(view, "BtnClose"), nullptr);
    EXPECT_EQ(Find<QToolButton>(view, "BtnClose")->text(), "&Close");
    EXPECT_EQ(Find<QToolButton>(view, "BtnPrint")->text(), "Print");
    EXPECT_EQ(Find<QToolButton>(view, "BtnPrint")->size(), QSize(80, 40));
    EXPECT_TRUE(Find<QToolButton>(view, "BtnPrint")->isEnabled());

    // Each header row pairs a caption label with the value label beside it; the positions are
    // relative to their parent, which for every value label must be the group box.
    struct Row {
        const char* caption;
        const char* captionText;
        const char* value;
        QPoint captionAt;
        QPoint valueAt;
    };
    // The left column steps 16 px per row (y 10, 26, 42, 58, 74), while the sent date shares the
    // first row's height at the right.
    const Row rows[] = {
        {"Label1", "From:", "lblFrom", {16, 10}, {80, 10}},      {"Label2", "To:", "lblTo", {16, 26}, {80, 26}},
        {"Label3", "Cc:", "lblCC", {16, 42}, {80, 42}},          {"Label8", "BCc:", "lblBcc", {16, 58}, {80, 58}},
        {"Label4", "Subject:", "lblSubject", {16, 74}, {80, 74}}, {"Label5", "Sent:", "lblDateSent", {464, 10}, {496, 10}},
    };
    for (const Row& row : rows) {
        QLabel* caption = Find<QLabel>(view, row.caption);
        QLabel* value = Find<QLabel>(view, row.value);
        ASSERT_NE(caption, nullptr) << row.caption;
        ASSERT_NE(value, nullptr) << row.value;
        EXPECT_EQ(caption->text(), row.captionText);
        EXPECT_EQ(caption->pos(), row.captionAt) << row.caption;
        EXPECT_EQ(value->pos(), row.valueAt) << row.value;
        EXPECT_EQ(value->height(), 13);
        EXPECT_EQ(value->parentWidget()->objectName(), "RzGroupBox1");
    }
    // The three show buttons sit at x 768, each 1 px above its row (25 against 26), and they start
    // hidden because no message is loaded.
    for (auto [name, at] : {std::pair{"btnShowTo", QPoint(768, 25)}, std::pair{"btnShowCC", QPoint(768, 41)},
                            std::pair{"btnShowBCC", QPoint(768, 57)}}) {
        QToolButton* button = Find<QToolButton>(view, name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->geometry(), QRect(at, QSize(15, 15))) << name;
        EXPECT_TRUE(button->isHidden()) << name;
    }

    // The external-images banner starts hidden at 23 px high; with nothing loaded there is nothing
    // to offer.
    QWidget* banner = Find<QWidget>(view, "pnlExternalImages");
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isHidden());
    EXPECT_EQ(banner->height(), 23);
    EXPECT_EQ(Find<QLabel>(view, "lnkLoadImages")->text(), "Load Images");
    EXPECT_TRUE(Find<QLabel>(view, "lnkLoadImages")->font().underline());
    EXPECT_EQ(Find<QLabel>(view, "lblExternalImages")->text(),
              " This message contains external images which were not loaded for safety and performance reasons.");

    auto* notebook = Find<QStackedWidget>(view, "Notebook1");
    ASSERT_NE(notebook, nullptr);
    EXPECT_EQ(notebook->count(), 2);
    EXPECT_EQ(notebook->widget(0)->windowTitle(), "Text");
    EXPECT_EQ(notebook->widget(1)->windowTitle(), "Html");
    // The Html page is index 1, yet it is the page the window reports as active by default.
    EXPECT_EQ(view.ActivePage(), "Html");
    EXPECT_TRUE(Find<QPlainTextEdit>(view, "edText")->isReadOnly());
    ASSERT_NE(Find<RichTextView>(view, "wpEdPreview"), nullptr);
    EXPECT_TRUE(Find<RichTextView>(view, "wpEdPreview")->isReadOnly());

    // The splitter holds the notebook first and the attachment list second, with a 7 px handle
    // between them; the list pane is expected to be hidden until a message gives it parts.
    auto* splitter = Find<QSplitter>(view, "RzSplitter1");
    auto* list = Find<QTreeWidget>(view, "RzListView1");
    ASSERT_NE(splitter, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(splitter->widget(0), notebook);
    EXPECT_EQ(splitter->widget(1), list);
    EXPECT_EQ(splitter->handleWidth(), 7);
    EXPECT_FALSE(view.AttachmentPaneVisible());
    EXPECT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->headerItem()->text(0), "Name");
    EXPECT_EQ(list->headerItem()->text(1), "Size");
    EXPECT_EQ(list->headerItem()->text(2), "Type");
    // With a custom context menu policy the list shows no default menu, so the attachment menu
    // found under the view is the one it relies on.
    EXPECT_EQ(list->contextMenuPolicy(), Qt::CustomContextMenu);
    auto* menu = view.findChild<QMenu*>("pmuAttachements");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(view.findChild<QAction*>("Save1")->text(), "&Save As");
    EXPECT_EQ(view.findChild<QAction*>("SaveAll1")->text(), "Save All ...");
}

// The pane is made visible and the window is shown so that layout actually runs; processEvents
// lets the 200 px resize take effect before the list's height is read again.
TEST(EmailViewLayout, LowerPaneKeepsItsHeightWhenTheWindowGrows) {
    TfrmEmailView view;
    view.SetAttachmentPaneVisible(true);
    view.show();
    auto* list = Find<QTreeWidget>(view, "RzListView1");
    const int before = list->height();
    view.resize(792, 743);
    QApplication::processEvents();
    EXPECT_EQ(list->height(), before);
    EXPECT_EQ(before, 95);
    view.hide();
}

// Each pass builds a fresh window. singleShot(0) only fires once exec's event loop is running,
// which is why the close can be queued before exec blocks.
TEST(EmailViewClosing, CloseButtonAndCloseBoxBothEndWithCancel) {
    for (bool useButton : {true, false}) {
        TfrmEmailView view;
        QTimer::singleShot(0, &view, [&] {
            if (useButton)
                Find<QToolButton>(view, "BtnClose")->click();
            else
                view.close();
        });
        EXPECT_EQ(view.exec(), TfrmEmailView::mrCancel) << useButton;
    }
}

// Runs the window modally, sends it a key at the widget that has the focus once it is up,
// and closes it unless the key did. Returns whether the key closed it (with Cancel).
bool PressWhileShown(TfrmEmailView& view, QWidget* focus, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Captured by reference: the lambda runs inside exec, so it is set before exec returns and the
    // value is read.
    bool closedByKey = false;
    QTimer::singleShot(0, &view, [&] {
        // Without a focus target, both events go to the window itself.
        QWidget* target = focus ? focus : &view;
        if (focus) focus->setFocus();
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(target, &release);
        // Visibility is checked after the release. If the key left the window open, close() ends
        // exec, and either path must still yield mrCancel.
        closedByKey = !view.isVisible();
        if (!closedByKey) view.close();
    });
    const int result = view.exec();
    EXPECT_EQ(result, TfrmEmailView::mrCancel);
    return closedByKey;
}

TEST(EmailViewKeys, EscapeClosesTheWindowWithCancel) {
    // An empty name (first character zero) means no focus is set; the others focus a label and the
    // attachment list.
    for (const char* focus : {"", "lblSubject", "RzListView1"}) {
        TfrmEmailView view;
        EXPECT_TRUE(PressWhileShown(view, *focus ? Find<QWidget>(view, focus) : nullptr, Qt::Key_Escape)) << focus;
    }
}

// Records each print job as its job name, ": " and the document's trimmed plain text; the other
// two string arguments are ignored.
class RecordingPrinter : public Printer {
public:
    explicit RecordingPrinter(std::vector<QString>& jobs) : jobs_(jobs) {}
    void Print(const DocumentSource& document, const QString&, const QString&, const QString& jobName) override {
        jobs_.push_back(jobName + ": " + document().toPlainText().trimmed());
    }

private:
    // Holds a reference, so the vector must outlive the printer; the test declares jobs before
    // handing the printer to the view.
    std::vector<QString>& jobs_;
};

TEST(EmailViewKeys, EnterOpensTheFocusedAttachmentAndCtrlPPrints) {
    MessageFolder folder;
    FakeUi ui;
    RecordingOpener opener;
    viewer::ScopedOpener openerGuard(opener);
    // Opened attachments are copied into a temporary folder of the test's own.
    QTemporaryDir tmp;
    // Points TMPDIR at the test's folder for the guard's lifetime, and afterwards restores the old
    // value or unsets it if there was none. Because it is declared after tmp, it is destroyed
    // first.
    struct TmpDirGuard {
        QByteArray old = qgetenv("TMPDIR");
        explicit TmpDirGuard(const QString& dir) { qputenv("TMPDIR", dir.toUtf8()); }
        ~TmpDirGuard() { old.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", old); }
    } tmpGuard(tmp.path());
    auto view = LoadedView(folder,
                           "Subject: keys\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                           "--b\r\nContent-Type: text/plain\r\n\r\nThe body.\r\n"
                           "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"a.pdf\"\r\n\r\n"
                           "%PDF-1.4\r\n"
                           "--b\r\nContent-Type: text/csv\r\nContent-Disposition: attachment; filename=\"b.csv\"\r\n\r\n"
                           "x,y\r\n--b--\r\n");
    auto* list = Find<QTreeWidget>(*view, "RzListView1");
    // The text/plain part is the body, so only the two attachments are listed.
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // Item 1 is b.csv, so both Enter and Return are expected to open that file and no other.
    list->setCurrentItem(list->topLevelItem(1));
    // Neither key may close the window; each press must open the current attachment once.
    for (Qt::Key key : {Qt::Key_Enter, Qt::Key_Return}) EXPECT_FALSE(PressWhileShown(*view, list, key));
    ASSERT_EQ(opener.opened.size(), 2u);
    for (const std::string& path : opener.opened) EXPECT_EQ(QFileInfo(QString::fromStdString(path)).fileName(), "b.csv");
    // Opening must not raise any dialog box.
    EXPECT_TRUE(ui.dialogs.boxes.empty());

    std::vector<QString> jobs;
    view->SetPrinter(std::make_unique<RecordingPrinter>(jobs));
    // Ctrl+P prints the body whether the list or a label has focus, giving one job per press.
    for (QWidget* focus : {static_cast<QWidget*>(list), static_cast<QWidget*>(Find<QLabel>(*view, "lblSubject"))})
        EXPECT_FALSE(PressWhileShown(*view, focus, Qt::Key_P, Qt::ControlModifier));
    EXPECT_EQ(jobs, (std::vector<QString>{"Caseway EMail Message: The body.", "Caseway EMail Message: The body."}));
    // Ctrl+P must not reach the list's open action.
    EXPECT_EQ(opener.opened.size(), 2u);  // no key opened anything else
}

}  // namespace
