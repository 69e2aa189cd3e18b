// Start-up: the splash, the command line and the ways the program ends.
#include "viewer/splashform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <unistd.h>

#include "viewer/emailview.h"
#include "viewer_fakes.h"

namespace {

// What one start run left behind: how often the program was asked to end, and each modal window's
// caption in the order the windows appeared.
struct StartResult {
    int endRequests = 0;
    std::vector<std::string> windowsShown;  // captions of modal windows that appeared
};

// Runs the start handler with the given arguments; any message window that appears is
// noted and closed with its close box.
StartResult StartWithBytes(std::vector<std::string> args) {
    StartResult result;
    // The program name goes first as argv[0], so tests pass only the real arguments.
    args.insert(args.begin(), "cwmviewer");
    TForm1 splash(std::move(args), [&] { ++result.endRequests; });
    // The timer fires only while some event loop runs, such as a modal window's own, so it catches
    // each window the start handler opens and closes it, letting the handler return.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            result.windowsShown.push_back(modal->windowTitle().toStdString());
            modal->close();
        }
    });
    watcher.start(5);
    // Calls the start handler directly and synchronously, without showing the splash first.
    splash.WMStartViewer();
    return result;
}

StartResult Start(FakeUi& ui, const QStringList& args) {
    (void)ui;
    std::vector<std::string> bytes;
    // toStdString gives UTF-8 bytes, so a file name that is not UTF-8 must go through
    // StartWithBytes instead.
    for (const QString& arg : args) bytes.push_back(arg.toStdString());
    return StartWithBytes(std::move(bytes));
}

TEST(Splash, ShowsItsPanelTitleAndVersion) {
    TForm1 splash({"cwmviewer"}, [] {});
    EXPECT_EQ(splash.size(), QSize(288, 134));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(splash.findChild<QLabel*>("lblVersion")->text(), "Version 2019 R1");
    EXPECT_EQ(splash.findChild<QLabel*>("Label1")->text(), "Ambervale Caseway\nE-Mail File Viewer");
    EXPECT_EQ(splash.findChild<QLabel*>("Image1")->geometry(), QRect(42, 26, 55, 55));
    EXPECT_FALSE(splash.findChild<QLabel*>("Label2")->text().isEmpty());
}

TEST(Splash, MissingFolderOrAbsentFileGivesTheErrorBoxAndEnds) {
    QTemporaryDir dir;
    // No argument, a folder, a missing file and an empty argument all end the same way: one error
    // box, one end request and no message window.
    for (const QStringList& args : {QStringList{}, QStringList{dir.path()}, QStringList{dir.filePath("none.cwm")},
                                    QStringList{QString()}}) {
        FakeUi ui;
        const StartResult result = Start(ui, args);
        ASSERT_EQ(ui.dialogs.boxes.size(), 1u) << args.join(',').toStdString();
        EXPECT_EQ(ui.dialogs.boxes[0].text, "Unable to locate e-mail to display.");
        EXPECT_EQ(ui.dialogs.boxes[0].caption, "Error");
        EXPECT_EQ(ui.dialogs.boxes[0].icon, Dialogs::Icon::Error);
        EXPECT_EQ(result.endRequests, 1);
        EXPECT_TRUE(result.windowsShown.empty());
    }
}

TEST(Splash, ShowsTheFirstOfTwoArgumentsAndEndsWhenTheWindowCloses) {
    QTemporaryDir dir;
    QFile file(dir.filePath("m.cwm"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Subject: hi\r\n\r\nbody\r\n");
    file.close();
    FakeUi ui;
    // Only the first argument is opened; once the watcher closes the message window the program is
    // asked to end once, and the cursor must be back to default.
    const StartResult result = Start(ui, {file.fileName(), dir.filePath("second-is-ignored.cwm")});
    EXPECT_TRUE(ui.dialogs.boxes.empty());
    EXPECT_EQ(result.windowsShown, std::vector<std::string>{"Ambervale Caseway E-mail Message"});
    EXPECT_EQ(result.endRequests, 1);
    EXPECT_EQ(ui.cursor.CurrentShape(), Cursor::Shape::Default);
}

TEST(Splash, OpensAFileWhoseNameIsNotUtf8) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/caf\xe9.cwm";  // Latin-1 name
    // Qt cannot name this file to remove it with the folder, so it goes first, by its bytes.
    struct RemoveFile {
        std::string path;
        ~RemoveFile() { std::remove(path.c_str()); }
    } removeFile{path};
    {
        std::ofstream out(path, std::ios::binary);
        out << "Subject: hi\r\n\r\nbody\r\n";
    }
    FakeUi ui;
    // The raw path bytes are passed without a QString round trip, so the name keeps its non-UTF-8
    // byte.
    const StartResult result = StartWithBytes({path});
    EXPECT_TRUE(ui.dialogs.boxes.empty());
    EXPECT_EQ(result.windowsShown.size(), 1u);
    EXPECT_EQ(result.endRequests, 1);
}

TEST(Splash, FileThatCannotBeReadShowsTheFailureAndNoWindow) {
    // Reading /proc/self/mem at offset 0 fails although the file opens: the read error path.
    FakeUi ui;
    StartResult result = Start(ui, {"/proc/self/mem"});
    ASSERT_EQ(ui.dialogs.boxes.size(), 1u);
    // The open succeeded, so the message says read and carries the system error text; the caption
    // is the program title, unlike the Error caption for a missing file.
    EXPECT_EQ(ui.dialogs.boxes[0].text, "Cannot read file \"/proc/self/mem\". Input/output error.");
    EXPECT_EQ(ui.dialogs.boxes[0].caption, kApplicationTitle);
    EXPECT_EQ(ui.dialogs.boxes[0].icon, Dialogs::Icon::Error);
    EXPECT_TRUE(result.windowsShown.empty());
    EXPECT_EQ(result.endRequests, 1);
    EXPECT_EQ(ui.cursor.CurrentShape(), Cursor::Shape::Default);

    // A file without read permission (root reads everything, so only when not root).
    if (geteuid() != 0) {
        QTemporaryDir dir;
        const QString path = dir.filePath("locked.cwm");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        // With no permission bits at all the open itself fails, so this message says open rather
        // than read.
        QFile::setPermissions(path, QFileDevice::Permissions());
        FakeUi ui2;
        result = Start(ui2, {path});
        ASSERT_EQ(ui2.dialogs.boxes.size(), 1u);
        EXPECT_EQ(ui2.dialogs.boxes[0].text, "Cannot open file \"" + path.toStdString() + "\". Permission denied.");
        EXPECT_TRUE(result.windowsShown.empty());
    }
}

TEST(Splash, PostsTheStartToItselfWhenShown) {
    FakeUi ui;
    int ends = 0;
    TForm1 splash({"cwmviewer"}, [&] { ++ends; });
    splash.show();
    // show() only posts the start; processEvents delivers it, and with no file argument it gives
    // the missing-file error box and one end request.
    EXPECT_TRUE(ui.dialogs.boxes.empty());  // not handled inside show()
    QApplication::processEvents();
    EXPECT_EQ(ui.dialogs.boxes.size(), 1u);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(splash.isVisible());  // the splash stays until the program ends
    splash.hide();
}

}  // namespace
