/*
 * Tests the viewer's dialog layer in two ways. FakeUi records message boxes and cursor shapes, so
 * RunHandler and HourGlassGuard can be checked without a window. AppDialogs and AppCursor open
 * real modal Qt dialogs and set the real cursor. Each modal test queues a zero-delay QTimer before
 * the blocking call; the timer fires inside the dialog's own event loop, inspects
 * QApplication::activeModalWidget and closes the dialog. The `opened` flag proves the callback
 * ran, since an ASSERT inside the lambda only returns from the lambda.
 */
#include "viewer/common/dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "viewer_fakes.h"

namespace {

// Going by the cases, the last character is compared with '.': ')' and '!' leave the text as it
// is, while '?', a digit, a letter or a non-ASCII UTF-8 character gains a stop. A text already
// ending in '.' is unchanged, and an empty text stays empty rather than becoming ".".
TEST(ErrorBoxText, AddsFullStopOnlyAfterCharactersSortingAfterIt) {
    EXPECT_EQ(ErrorBoxText("Cannot open file"), "Cannot open file.");
    EXPECT_EQ(ErrorBoxText("Done."), "Done.");
    EXPECT_EQ(ErrorBoxText("What?"), "What?.");  // '?' sorts after '.'
    EXPECT_EQ(ErrorBoxText("Oops!"), "Oops!");   // '!' sorts before '.'
    EXPECT_EQ(ErrorBoxText("(code 5)"), "(code 5)");
    EXPECT_EQ(ErrorBoxText("Code 5"), "Code 5.");
    EXPECT_EQ(ErrorBoxText(""), "");
    EXPECT_EQ(ErrorBoxText("Datei \xC3\xA4"), "Datei \xC3\xA4.");
}

// RunHandler catches the exception and shows its message, with the stop added, in an error box
// captioned kApplicationTitle, then returns normally; a later handler that throws nothing runs and
// adds no second box.
TEST(RunHandler, ShowsTheExceptionInTheDefaultErrorBoxAndGoesOn) {
    FakeUi ui;
    RunHandler([] { throw std::runtime_error("Disk full"); });
    ASSERT_EQ(ui.dialogs.boxes.size(), 1u);
    EXPECT_EQ(ui.dialogs.boxes[0].text, "Disk full.");
    EXPECT_EQ(ui.dialogs.boxes[0].caption, kApplicationTitle);
    EXPECT_EQ(ui.dialogs.boxes[0].icon, Dialogs::Icon::Error);
    bool ran = false;
    RunHandler([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(ui.dialogs.boxes.size(), 1u);
}

// The empty address must stay as an empty row rather than being dropped, so the model has exactly
// three rows.
TEST(QtDialogs, ListBoxShowsAShortListWhole) {
    const mime::TLineList lines{"first@b.example", "", "tab\there@c.example"};
    bool opened = false;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        opened = true;
        EXPECT_EQ(box->windowTitle(), "Caption");
        auto* list = box->findChild<QAbstractItemView*>();
        ASSERT_NE(list, nullptr);
        const QAbstractItemModel* rows = list->model();
        ASSERT_EQ(rows->rowCount(), 3);
        EXPECT_EQ(rows->index(0, 0).data(), "first@b.example");
        EXPECT_EQ(rows->index(1, 0).data(), "");
        // The tab in the source line is shown as a blank in its row.
        EXPECT_EQ(rows->index(2, 0).data(), "tab here@c.example");
        // Every row in sight, none cut, no scrolling.
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(rows->index(i, 0)))) << i;
        EXPECT_FALSE(list->verticalScrollBar()->isVisible());
        // The viewport must be at least as wide as the first address's rendered text, so that
        // address is not cut at its right edge.
        EXPECT_GE(list->viewport()->width(),
                  list->fontMetrics().horizontalAdvance(rows->index(0, 0).data().toString()));
        box->close();
    });
    AppDialogs().ListBox(lines, "Caption");
    EXPECT_TRUE(opened);
}

// Each case sets whether Cancel is offered and which button is pressed; closing the box gives
// Cancel when Cancel exists and No when it does not, so closing never counts as Yes.
TEST(QtDialogs, QuestionOffersYesNoAndCancelAndClosingIsNoConsent) {
    const struct {
        bool withCancel;
        QMessageBox::StandardButton press;  // NoButton: close the box
        Dialogs::Answer answer;
    } cases[] = {
        {true, QMessageBox::Yes, Dialogs::Answer::Yes},
        {true, QMessageBox::No, Dialogs::Answer::No},
        {true, QMessageBox::NoButton, Dialogs::Answer::Cancel},
        {false, QMessageBox::Yes, Dialogs::Answer::Yes},
        {false, QMessageBox::NoButton, Dialogs::Answer::No},
    };
    for (const auto& c : cases) {
        bool opened = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            opened = true;
            EXPECT_EQ(box->windowTitle(), "Confirm");
            EXPECT_EQ(box->text(), "a.txt already exists.\nDo you want to replace it?");
            EXPECT_NE(box->button(QMessageBox::Yes), nullptr);
            EXPECT_NE(box->button(QMessageBox::No), nullptr);
            EXPECT_EQ(box->button(QMessageBox::Cancel) != nullptr, c.withCancel);
            // NoButton stands for closing: reject() ends the box without any of its buttons being
            // clicked.
            if (c.press == QMessageBox::NoButton)
                box->reject();
            else
                box->button(c.press)->click();
        });
        EXPECT_EQ(AppDialogs().Question("a.txt already exists.\nDo you want to replace it?", "Confirm", c.withCancel),
                  c.answer);
        EXPECT_TRUE(opened);
    }
}

// Proposed with a path, the save dialog opens in its folder with its name; the user's Save
// returns the path in that folder.
TEST(QtDialogs, SaveDialogOpensInTheFolderOfAProposedPath) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("report.txt"));
    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        opened = true;
        EXPECT_EQ(dialog->directory().absolutePath(), QDir(folder.path()).absolutePath());
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("report.txt"));
        static_cast<QDialog*>(dialog)->accept();  // Save
    });
    // The filter is written as description|pattern; the expected result is the absolute path of
    // report.txt inside the proposed folder.
    const std::optional<std::string> chosen = AppDialogs().SaveFileDialog("All Files (*.*)|*.*", path.toStdString());
    EXPECT_TRUE(opened);
    EXPECT_EQ(chosen, std::optional<std::string>(QFileInfo(path).absoluteFilePath().toStdString()));
}

// Ten addresses of 400 KB made a box 32,767 px high that took 16 s to lay out.
TEST(QtDialogs, MessageBoxNeverGrowsPastTheScreen) {
    // Three inputs: ten lines of 400,000 characters each, 5000 empty lines, and a short line
    // followed by a 600-character line.
    const QString ellipsis(QChar(0x2026));
    struct Case {
        std::string text;
        int shownLines;  // 0: some, ending in a line of "…"
    };
    const Case cases[] = {
        {"Unable to load 10 images:" + [] {
             std::string list;
             for (int i = 0; i < 10; ++i) list += "\nhttp://x.example/" + std::string(400000, 'a' + i);
             return list;
         }(), 0},
        {std::string(5000, '\n'), 0},
        {"short\n" + std::string(600, 'x'), 2},  // one long line, cut after 500 characters
    };
    for (const Case& c : cases) {
        bool opened = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            opened = true;
            EXPECT_LE(box->frameGeometry().height(), box->screen()->availableGeometry().height());
            const QStringList lines = box->text().split(QLatin1Char('\n'));
            // The limit of 501 is 500 kept characters plus the ellipsis added to a cut line.
            for (const QString& line : lines) EXPECT_LE(line.size(), 501);
            // For 0, lines were dropped and the last line is only "…"; otherwise the line count is
            // exact, and the check below still requires the last line to end in "…", here the
            // 600-character line cut to 500.
            if (c.shownLines == 0)
                EXPECT_EQ(lines.back(), ellipsis);
            else
                EXPECT_EQ(lines.size(), c.shownLines);
            EXPECT_TRUE(lines.back().endsWith(ellipsis));
            box->accept();
        });
        AppDialogs().MessageBox(c.text, "Error", Dialogs::Icon::Error);
        EXPECT_TRUE(opened);
    }
}

// The guard must show the hourglass while it lives and restore Default when the exception unwinds
// it.
TEST(HourGlassGuard, RestoresTheNormalCursorAlsoOnAnError) {
    FakeUi ui;
    try {
        HourGlassGuard guard;
        EXPECT_EQ(ui.cursor.CurrentShape(), Cursor::Shape::HourGlass);
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ui.cursor.CurrentShape(), Cursor::Shape::Default);
}

// Qt's override cursors stack, so after two hourglasses a single Default must clear the whole
// stack, not just one level.
TEST(QtCursor, DefaultUndoesEveryHourGlass) {
    AppCursor().SetShape(Cursor::Shape::HourGlass);
    AppCursor().SetShape(Cursor::Shape::HourGlass);
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    AppCursor().SetShape(Cursor::Shape::Default);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
