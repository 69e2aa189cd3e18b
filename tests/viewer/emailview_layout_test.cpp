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

#include <gtest/gtest.h>

namespace {

template <class W>
W* Find(const QWidget& window, const char* name) {
    return window.findChild<W*>(QString::fromLatin1(name));
}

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

    struct Row {
        const char* caption;
        const char* captionText;
        const char* value;
        QPoint captionAt;
        QPoint valueAt;
    };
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
    for (auto [name, at] : {std::pair{"btnShowTo", QPoint(768, 25)}, std::pair{"btnShowCC", QPoint(768, 41)},
                            std::pair{"btnShowBCC", QPoint(768, 57)}}) {
        QToolButton* button = Find<QToolButton>(view, name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->geometry(), QRect(at, QSize(15, 15))) << name;
        EXPECT_TRUE(button->isHidden()) << name;
    }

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
    EXPECT_EQ(view.ActivePage(), "Html");
    EXPECT_TRUE(Find<QPlainTextEdit>(view, "edText")->isReadOnly());
    ASSERT_NE(Find<RichTextView>(view, "wpEdPreview"), nullptr);
    EXPECT_TRUE(Find<RichTextView>(view, "wpEdPreview")->isReadOnly());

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
    EXPECT_EQ(list->contextMenuPolicy(), Qt::CustomContextMenu);
    auto* menu = view.findChild<QMenu*>("pmuAttachements");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(view.findChild<QAction*>("Save1")->text(), "&Save As");
    EXPECT_EQ(view.findChild<QAction*>("SaveAll1")->text(), "Save All ...");
}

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

TEST(EmailViewClosing, EscapeDoesNotCloseTheWindow) {
    TfrmEmailView view;
    bool stillOpen = false;
    QTimer::singleShot(0, &view, [&] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&view, &escape);
        stillOpen = view.isVisible();
        view.close();
    });
    view.exec();
    EXPECT_TRUE(stillOpen);
}

}  // namespace
