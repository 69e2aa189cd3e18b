// The header rows of the message window as a user sees them after loading a message.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include "emailview_test_support.h"

namespace {

using namespace std::string_literals;

std::string Text(const TfrmEmailView& view, const char* label) {
    return FindIn<QLabel>(view, label)->text().toStdString();
}
bool ButtonShown(const TfrmEmailView& view, const char* button) {
    return !FindIn<QToolButton>(view, button)->isHidden();
}

// An address whose text is exactly `width` pixels wide in the label's font, or empty when
// the font's advances do not allow it.
std::string AddressOfWidth(const QFont& font, int width) {
    const QFontMetrics fm(font);
    const std::string tail = "@example.com";
    for (const char* filler : {"mwabi.l", "wmbail.", "abcdefghijklmnopqrstuvwxyz.", "ilj."}) {
        std::string s;
        for (const char* c = filler; *c; ++c)
            while (fm.horizontalAdvance(QString::fromStdString(std::string(1, *c) + s + tail)) <= width) s.insert(0, 1, *c);
        if (fm.horizontalAdvance(QString::fromStdString(s + tail)) == width) return s + tail;
    }
    return {};
}

// The pixels of the window where a label stands, as the window draws them.
QImage RowPixels(TfrmEmailView& view, const char* label) {
    const QLabel* value = FindIn<QLabel>(view, label);
    const QImage window = view.grab().toImage();
    return window.copy(QRect(value->mapTo(&view, QPoint(0, 0)), value->size()) & window.rect());
}

// One recipient per line, 27 characters each.
std::string BccLines(int count) {
    std::string out;
    char line[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "person%07d@bench.example\r\n", i);
        out += line;
    }
    return out;
}

TEST(EmailViewHeader, ControlCharactersShowAsBlanksOnOneLine) {
    MessageFolder folder;
    FakeUi ui;
    // Encoded line breaks and a tab in From, Subject and a To address.
    auto view = LoadedView(folder,
                           "From: =?utf-8?q?Ann=0ASmith?= <ann@a.example>\r\n"
                           "To: =?utf-8?q?Bob=0D=0ABrown?= <bob@b.example>\r\n"
                           "Subject: =?utf-8?q?Hello=0AWorld=09again=0B!?=\r\n\r\nx\r\n");
    auto plain = LoadedView(folder,
                            "From: Ann Smith <ann@a.example>\r\n"
                            "To: Bob  Brown <bob@b.example>\r\n"
                            "Subject: Hello World again !\r\n\r\nx\r\n");
    for (const char* label : {"lblFrom", "lblTo", "lblSubject"}) {
        EXPECT_EQ(Text(*view, label), Text(*plain, label)) << label;
        EXPECT_TRUE(RowPixels(*view, label) == RowPixels(*plain, label)) << label;
    }
}

TEST(EmailViewHeader, LongFromIsCutBeforeTheSentCaptionAndReadableInItsTooltip) {
    MessageFolder folder;
    FakeUi ui;
    const std::string from = "\"Wolfeschlegelsteinhausenbergerdorff, Hubert Blaine (Accounts Payable)\" "
                             "<hubert.wolfeschlegelsteinhausenbergerdorff@accounts.example.com>";
    const std::string date = "Date: Mon, 4 Mar 2024 13:02:03 +0000\r\n";
    auto view = LoadedView(folder, "From: " + from + "\r\n" + date + "\r\nx\r\n");
    auto shortFrom = LoadedView(folder, "From: ann@a.example\r\n" + date + "\r\nx\r\n");
    QLabel* label = FindIn<QLabel>(*view, "lblFrom");
    QLabel* sent = FindIn<QLabel>(*view, "Label5");
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
    EXPECT_TRUE(StripQuotes(from).starts_with(label->text().chopped(1).toStdString()));
    EXPECT_LT(label->x() + label->width(), sent->x());
    EXPECT_GE(label->x() + label->width(), sent->x() - 10);
    EXPECT_EQ(label->toolTip().toStdString(), StripQuotes(from));
    // The caption and the date draw as they do beside a short From.
    EXPECT_TRUE(RowPixels(*view, "Label5") == RowPixels(*shortFrom, "Label5"));
    EXPECT_TRUE(RowPixels(*view, "lblDateSent") == RowPixels(*shortFrom, "lblDateSent"));
    // A From that fits keeps its own width and needs no tooltip.
    QLabel* fits = FindIn<QLabel>(*shortFrom, "lblFrom");
    EXPECT_EQ(fits->width(), QFontMetrics(fits->font()).horizontalAdvance(fits->text()));
    EXPECT_EQ(fits->toolTip(), "");
    EXPECT_FALSE(ButtonShown(*view, "btnShowTo"));
}

TEST(EmailViewHeader, HugeRowsAreCutWithTheirButtonAndDrawAsOneLine) {
    MessageFolder folder;
    FakeUi ui;
    // A row shows its first 681 pixels whatever follows them: the same pixels for a list of
    // 200 and of 250,000 recipients, and for a Subject of 2,000 and of 6 million letters.
    folder.Write("some.bcc", BccLines(200));
    folder.Write("many.bcc", BccLines(250000));
    auto some = LoadedView(folder, "Subject: " + std::string(2000, 'x') + "\r\n\r\nx\r\n", "some.cwm");
    auto many = LoadedView(folder, "Subject: " + std::string(6000000, 'x') + "\r\n\r\nx\r\n", "many.cwm");
    for (const auto* view : {some.get(), many.get()}) {
        EXPECT_EQ(FindIn<QLabel>(*view, "lblBcc")->width(), TfrmEmailView::kMaxListLabelWidth);
        EXPECT_TRUE(ButtonShown(*view, "btnShowBCC"));
        EXPECT_EQ(FindIn<QLabel>(*view, "lblSubject")->width(), TfrmEmailView::kMaxListLabelWidth);
    }
    for (const char* label : {"lblBcc", "lblSubject"}) {
        const QImage row = RowPixels(*many, label);
        EXPECT_EQ(row.width(), TfrmEmailView::kMaxListLabelWidth) << label;
        EXPECT_TRUE(row == RowPixels(*some, label)) << label;
    }
    EXPECT_TRUE(Text(*many, "lblBcc").starts_with("person0000000@bench.example,person0000001@bench.example,"));

    // The printed header holds the list as far as a label keeps it, and says that it goes on.
    const QString printed = many->PrintHeaderHtml();
    EXPECT_LT(printed.size(), 200000);
    EXPECT_TRUE(printed.contains(QStringLiteral("\u2026</td></tr>")));
}

// Clicks a show-list button with the program's own boxes and calls inspect with the box
// while it is open, then closes it.
void WithListBoxOpen(TfrmEmailView& view, const char* button, const std::function<void(QWidget&)>& inspect) {
    bool opened = false;
    QTimer::singleShot(0, &view, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        opened = true;
        inspect(*box);
        box->close();
    });
    FindIn<QToolButton>(view, button)->click();
    EXPECT_TRUE(opened);
}

TEST(EmailViewHeader, ShowListBoxStaysOnTheScreenAndScrollsThroughEveryRecipient) {
    MessageFolder folder;
    for (int count : {200, 1000000}) {
        folder.Write("m.bcc", BccLines(count));
        auto view = LoadedView(folder, "Subject: s\r\n\r\nx\r\n");
        view->show();
        WithListBoxOpen(*view, "btnShowBCC", [count](QWidget& box) {
            const QRect screen = box.screen()->availableGeometry();
            EXPECT_TRUE(screen.contains(box.frameGeometry())) << count << ": " << box.frameGeometry().height();
            EXPECT_EQ(box.windowTitle(), kApplicationTitle);
            QAbstractButton* ok = nullptr;
            for (QAbstractButton* b : box.findChildren<QAbstractButton*>())
                if (b->text().remove(QLatin1Char('&')) == QLatin1String("OK")) ok = b;
            ASSERT_NE(ok, nullptr);
            EXPECT_TRUE(ok->isVisible());
            EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
            auto* list = box.findChild<QAbstractItemView*>();
            ASSERT_NE(list, nullptr) << count;
            EXPECT_TRUE(list->verticalScrollBar()->isVisible());
            const QAbstractItemModel* rows = list->model();
            ASSERT_EQ(rows->rowCount(), count);
            EXPECT_EQ(rows->index(0, 0).data(), "person0000000@bench.example");
            EXPECT_EQ(rows->index(count - 1, 0).data().toString().toStdString(),
                      BccLines(count).substr(static_cast<size_t>(count - 1) * 29, 27));
            // The first rows are in sight, one per line.
            const QRect first = list->visualRect(rows->index(0, 0));
            const QRect second = list->visualRect(rows->index(1, 0));
            EXPECT_TRUE(list->viewport()->rect().contains(first));
            EXPECT_EQ(second.top(), first.bottom() + 1);
        });
        view->hide();
    }
}

TEST(EmailViewHeader, RawBytesReadAsUtf8ElseInTheShownBodysCharsetElseAsWindows1252) {
    MessageFolder folder;
    FakeUi ui;
    const std::string gb = "\xD3\xCA\xBC\xFE\xB4\xAB\xCA\xE4\xCA\xA7\xB0\xDC";  // 邮件传输失败 in GB2312
    const std::string multipartGb =
        "MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nplain\r\n"
        "--b\r\nContent-Type: text/html; charset=gb2312\r\n\r\n<p>" + gb + "</p>\r\n--b--\r\n";
    struct Case {
        const char* what;
        std::string header;
        std::string body;
        const char* subject;
        const char* from;
    };
    const Case cases[] = {
        {"GB2312 body", "Subject: " + gb + "\r\nFrom: " + gb + " <a@x.cn>\r\n",
         "Content-Type: text/plain; charset=gb2312\r\n\r\nx\r\n", "邮件传输失败", "邮件传输失败 <a@x.cn>"},
        {"the HTML shown declares it", "Subject: " + gb + "\r\n", multipartGb, "邮件传输失败", ""},
        {"encoded words beside raw bytes", "Subject: =?utf-8?q?Re=3A_=C3=BC?= " + gb + "\r\n",
         "Content-Type: text/plain; charset=GB2312\r\n\r\nx\r\n", "Re: ü 邮件传输失败", ""},
        {"KOI8-R body", "Subject: \xF0\xD2\xC9\xD7\xC5\xD4\r\n", "Content-Type: text/plain; charset=koi8-r\r\n\r\nx\r\n",
         "Привет", ""},
        {"UTF-8 stays UTF-8", "Subject: Gr\xC3\xBC\xC3\x9F" "e\r\n", "Content-Type: text/plain; charset=koi8-r\r\n\r\nx\r\n",
         "Grüße", ""},
        {"no charset declared", "Subject: caf\xE9 \x93ok\x94\r\n", "\r\nx\r\n", "café “ok”", ""},
        {"a charset that is no 8-bit one", "Subject: caf\xE9\r\n", "Content-Type: text/plain; charset=utf-16\r\n\r\nx\r\n",
         "café", ""},
        // Raw bytes inside an encoded word are the word's, in its charset; those outside
        // are read as above.
        {"raw bytes in a word", "Subject: =?iso-8859-1?Q?J\xFCrgen?=\r\nFrom: =?iso-8859-1?Q?J\xFCrgen?= <j@x.de>\r\n",
         "\r\nx\r\n", "Jürgen", "Jürgen <j@x.de>"},
        {"raw bytes in and beside a word", "Subject: \xF0\xD2\xC9 =?iso-8859-1?Q?J\xFCrgen?= \xD7\xC5\xD4\r\n",
         "Content-Type: text/plain; charset=koi8-r\r\n\r\nx\r\n", "При Jürgen вет", ""},
        {"a word that is not decoded is read as raw bytes", "Subject: =?iso-8859-1?X?J\xFCrgen?=\r\n", "\r\nx\r\n",
         "=?iso-8859-1?X?Jürgen?=", ""},
        // The charset the body was shown in: one that an HTML body declares only in <meta>.
        {"the HTML shown declares it in <meta> only", "Subject: \xCF\xF0\xE8\xE2\xE5\xF2\r\n",
         "Content-Type: text/html\r\n\r\n<html><head><meta http-equiv=\"Content-Type\" "
         "content=\"text/html; charset=windows-1251\"></head><body>\xCF\xF0\xE8\xE2\xE5\xF2</body></html>\r\n",
         "Привет", ""},
        {"<meta> over another Content-Type charset", "Subject: \xCF\xF0\xE8\xE2\xE5\xF2\r\n",
         "Content-Type: text/html; charset=iso-8859-1\r\n\r\n<html><head><meta http-equiv=\"Content-Type\" "
         "content=\"text/html; charset=windows-1251\"></head><body>x</body></html>\r\n",
         "Привет", ""},
    };
    for (const Case& c : cases) {
        auto view = LoadedView(folder, c.header + c.body);
        EXPECT_EQ(Text(*view, "lblSubject"), c.subject) << c.what;
        if (*c.from) EXPECT_EQ(Text(*view, "lblFrom"), c.from) << c.what;
    }

    // The recipients of the lists, in their rows and in the show-list box.
    std::string to = "To: " + gb + " <first@x.cn>";
    for (int i = 0; i < 40; ++i) to += ", person" + std::to_string(i) + "@example.com";
    auto view = LoadedView(folder, to + "\r\nContent-Type: text/plain; charset=gb2312\r\n\r\nx\r\n");
    EXPECT_TRUE(Text(*view, "lblTo").starts_with("邮件传输失败 <first@x.cn>,person0@example.com,"));
    FindIn<QToolButton>(*view, "btnShowTo")->click();
    ASSERT_EQ(ui.dialogs.lists.size(), 1u);
    EXPECT_EQ(ui.dialogs.lists[0].lines[0], "邮件传输失败 <first@x.cn>");

    view = LoadedView(folder, "To: =?iso-8859-1?Q?J\xFCrgen?= <j@x.de>, \"B\xE9" "a\" <b@x.fr>\r\n\r\nx\r\n");
    EXPECT_EQ(Text(*view, "lblTo"), "Jürgen <j@x.de>,Béa <b@x.fr>");
}

// The window shown at a width, its layout done.
void ShowAtWidth(TfrmEmailView& view, int width) {
    view.resize(width, 543);
    view.show();
    QApplication::processEvents();
}

TEST(EmailViewHeader, RowsUseTheWindowsWidthAndACutValueEndsInAnEllipsisWithItsWholeTextInTheTooltip) {
    MessageFolder folder;
    FakeUi ui;
    std::string subject = "Quarterly figures";
    for (int i = 0; i < 40; ++i) subject += " and more words " + std::to_string(i);
    const std::string from = "\"Wolfeschlegelsteinhausenbergerdorff, Hubert Blaine Xavier Maximilian (Accounts "
                             "Payable, Northern and Western Regions, Quarterly Settlements)\" "
                             "<hubert.blaine.wolfeschlegelsteinhausenbergerdorff@accounts-payable.example.com>";
    // A To list that is cut in the designed window but fits a wide one.
    std::string to;
    for (int i = 0; to.size() < 150; ++i) to += (i ? ",person" : "person") + std::to_string(i) + "@example.com";
    auto view = LoadedView(folder, "From: " + from + "\r\nTo: " + to + "\r\nSubject: " + subject +
                                       "\r\nDate: Mon, 4 Mar 2024 13:02:03 +0000\r\n\r\nx\r\n");
    auto* lblSubject = FindIn<QLabel>(*view, "lblSubject");
    auto* lblFrom = FindIn<QLabel>(*view, "lblFrom");
    auto* lblTo = FindIn<QLabel>(*view, "lblTo");
    auto* date = FindIn<QLabel>(*view, "lblDateSent");
    auto* group = FindIn<QWidget>(*view, "RzGroupBox1");
    const auto rightEdge = [](const QWidget* w) { return w->x() + w->width(); };

    struct Seen {
        int subjectWidth, fromWidth, buttonLeft;
        bool toButton;
    };
    std::vector<Seen> seen;
    for (int width : {792, 1260}) {
        ShowAtWidth(*view, width);
        ASSERT_EQ(group->width(), width - 6);
        const int grown = width - 792;
        // Both cut values end in "…" and keep their whole text in the tooltip.
        for (auto [label, whole] : {std::pair{lblSubject, subject}, std::pair{lblFrom, StripQuotes(from)}}) {
            EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << width;
            EXPECT_EQ(label->toolTip().toStdString(), whole) << width;
            EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width()) << width;
        }
        EXPECT_EQ(lblSubject->width(), TfrmEmailView::kMaxListLabelWidth + grown);
        // The Sent date keeps its distance from the right edge; From ends before it.
        EXPECT_EQ(FindIn<QLabel>(*view, "Label5")->x(), 464 + grown);
        EXPECT_EQ(date->x(), 496 + grown);
        EXPECT_EQ(date->text(), "3/4/24 1:02:03 PM");
        EXPECT_LT(rightEdge(lblFrom), FindIn<QLabel>(*view, "Label5")->x());
        auto* button = FindIn<QToolButton>(*view, "btnShowTo");
        EXPECT_EQ(button->x(), 768 + grown);
        seen.push_back({lblSubject->width(), lblFrom->width(), button->x(), !button->isHidden()});
    }
    EXPECT_EQ(seen[1].subjectWidth, 681 + 468);
    EXPECT_GT(seen[1].fromWidth, seen[0].fromWidth + 400);
    // The list is cut with its button in the designed window; whole, without one, in the wide one.
    EXPECT_TRUE(seen[0].toButton);
    EXPECT_FALSE(seen[1].toButton);
    EXPECT_EQ(Text(*view, "lblTo"), to);
    EXPECT_EQ(lblTo->toolTip(), "");

    // As narrow as the window goes, the date is still whole and in sight.
    ShowAtWidth(*view, 1);
    EXPECT_EQ(view->width(), TfrmEmailView::kMinWidth);
    EXPECT_EQ(date->text(), "3/4/24 1:02:03 PM");
    EXPECT_LE(rightEdge(date), group->width());
    EXPECT_LT(rightEdge(lblFrom), FindIn<QLabel>(*view, "Label5")->x());
    EXPECT_LT(rightEdge(lblSubject), group->width());
    view->hide();
}

// A mouse event on a label at a point of its own.
void Mouse(QWidget* widget, QEvent::Type type, QPoint at) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void CtrlC(QWidget* widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    QApplication::sendEvent(widget, &press);
}

TEST(EmailViewHeader, ValuesAreSelectedWithTheMouseAndCopiedWithCtrlC) {
    MessageFolder folder;
    FakeUi ui;
    const std::string subject = "Meeting notes " + std::string(300, 'z') + " the end";
    auto view = LoadedView(folder, "From: Ann Smith <ann@a.example>\r\nSubject: " + subject + "\r\n\r\nx\r\n");
    ShowAtWidth(*view, 792);
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Dragging over the beginning of From selects it; Ctrl+C copies it.
    QLabel* from = FindIn<QLabel>(*view, "lblFrom");
    const QFontMetrics fm(from->font());
    Mouse(from, QEvent::MouseButtonPress, {1, 6});
    Mouse(from, QEvent::MouseMove, {fm.horizontalAdvance(QStringLiteral("Ann Smith")), 6});
    Mouse(from, QEvent::MouseButtonRelease, {fm.horizontalAdvance(QStringLiteral("Ann Smith")), 6});
    EXPECT_EQ(from->selectedText(), "Ann Smith");
    clipboard->clear();
    CtrlC(from);
    EXPECT_EQ(clipboard->text(), "Ann Smith");

    // A selection that reaches the "…" of a cut Subject copies the Subject to its end.
    QLabel* label = FindIn<QLabel>(*view, "lblSubject");
    Mouse(label, QEvent::MouseButtonPress, {fm.horizontalAdvance(QStringLiteral("Meeting ")), 6});
    Mouse(label, QEvent::MouseMove, {label->width() - 1, 6});
    Mouse(label, QEvent::MouseButtonRelease, {label->width() - 1, 6});
    clipboard->clear();
    CtrlC(label);
    EXPECT_EQ(clipboard->text().toStdString(), subject.substr(8));
    view->hide();
}

TEST(EmailViewHeader, FillsTheRowsFromTheHeader) {
    MessageFolder folder;
    FakeUi ui;
    auto view = LoadedView(folder,
                           "From: \"Smith, Ann\" <ann@a.example>\r\n"
                           "To: \"Doe, John\" <john@x.example>, jane@y.example\r\n"
                           "Subject: Say \"cheese\"\r\n"
                           "Date: Mon, 4 Mar 2024 13:02:03 +0000\r\n"
                           "\r\n"
                           "Hello\r\n");
    EXPECT_EQ(Text(*view, "lblFrom"), "Smith, Ann <ann@a.example>");
    EXPECT_EQ(Text(*view, "lblTo"), "Doe, John <john@x.example>,jane@y.example");
    EXPECT_EQ(Text(*view, "lblCC"), "");
    EXPECT_EQ(Text(*view, "lblBcc"), "");
    EXPECT_EQ(Text(*view, "lblSubject"), "Say \"cheese\"");
    EXPECT_EQ(Text(*view, "lblDateSent"), "3/4/24 1:02:03 PM");
    for (const char* button : {"btnShowTo", "btnShowCC", "btnShowBCC"}) EXPECT_FALSE(ButtonShown(*view, button));
    // Labels size themselves to their text.
    QLabel* to = FindIn<QLabel>(*view, "lblTo");
    EXPECT_EQ(to->width(), QFontMetrics(to->font()).horizontalAdvance(to->text()));
    // The hourglass covered the loading and is gone.
    EXPECT_EQ(ui.cursor.shapes, (std::vector<Cursor::Shape>{Cursor::Shape::HourGlass, Cursor::Shape::Default}));
    EXPECT_EQ(EmailViewTestAccess::LinkPolicy(*view), "DISALLOW");
    EXPECT_FALSE(EmailViewTestAccess::LoadImages(*view));
}

TEST(EmailViewHeader, ListWiderThan681PixelsIsCutAndGetsItsButton) {
    MessageFolder folder;
    FakeUi ui;
    const QFont font = TfrmEmailView().findChild<QLabel*>("lblTo")->font();
    const std::string exact = AddressOfWidth(font, 681);
    ASSERT_FALSE(exact.empty()) << "no address of exactly 681 pixels in this font";
    const std::string wider = "m" + exact;

    auto view = LoadedView(folder, "To: " + exact + "\r\nCc: " + wider + "\r\n\r\nx\r\n");
    EXPECT_EQ(Text(*view, "lblTo"), exact);
    EXPECT_EQ(FindIn<QLabel>(*view, "lblTo")->width(), 681);
    EXPECT_FALSE(ButtonShown(*view, "btnShowTo"));
    EXPECT_EQ(FindIn<QLabel>(*view, "lblCC")->width(), 681);
    EXPECT_TRUE(ButtonShown(*view, "btnShowCC"));

    // Many addresses: the button lists them all, one per line, double quotes included.
    std::string to = "To: \"Quoted, Name\" <q@example.com>";
    for (int i = 0; i < 30; ++i) to += ", person" + std::to_string(i) + "@example.com";
    view = LoadedView(folder, to + "\r\n\r\nx\r\n");
    EXPECT_EQ(FindIn<QLabel>(*view, "lblTo")->width(), 681);
    ASSERT_TRUE(ButtonShown(*view, "btnShowTo"));
    FindIn<QToolButton>(*view, "btnShowTo")->click();
    ASSERT_EQ(ui.dialogs.lists.size(), 1u);
    std::vector<std::string> expected = {"\"Quoted, Name\" <q@example.com>"};
    for (int i = 0; i < 30; ++i) expected.push_back("person" + std::to_string(i) + "@example.com");
    EXPECT_EQ(ui.dialogs.lists[0].lines.ToVector(), expected);
    EXPECT_EQ(ui.dialogs.lists[0].caption, kApplicationTitle);
    EXPECT_TRUE(ui.dialogs.boxes.empty());
}

TEST(EmailViewHeader, BccRowComesFromTheCompanionFile) {
    MessageFolder folder;
    FakeUi ui;
    std::string longLine(120, 'b');
    folder.Write("m.bcc", "first@b.example\r\n\r\n" + longLine + "@c.example");  // last line without an end
    auto view = LoadedView(folder, "Subject: s\r\n\r\nx\r\n");
    EXPECT_EQ(FindIn<QLabel>(*view, "lblBcc")->toolTip().toStdString(), "first@b.example,," + longLine + "@c.example");
    EXPECT_EQ(FindIn<QLabel>(*view, "lblBcc")->width(), 681);
    ASSERT_TRUE(ButtonShown(*view, "btnShowBCC"));
    FindIn<QToolButton>(*view, "btnShowBCC")->click();
    ASSERT_EQ(ui.dialogs.lists.size(), 1u);
    EXPECT_EQ(ui.dialogs.lists[0].lines.ToVector(),
              (std::vector<std::string>{"first@b.example", "", longLine + "@c.example"}));

    // Lines end at CR, LF or CR LF; a NUL ends the file; entries are neither trimmed nor decoded.
    folder.Write("n.bcc", std::string(" a@x \r=?utf-8?q?b?= <b@x>\nc@x\0d@x", 33));
    view = LoadedView(folder, "\r\nx\r\n", "n.cwm");
    EXPECT_EQ(Text(*view, "lblBcc"), " a@x ,=?utf-8?q?b?= <b@x>,c@x");

    folder.Write("e.bcc", "\r\n");  // only an empty line
    view = LoadedView(folder, "\r\nx\r\n", "e.cwm");
    EXPECT_EQ(Text(*view, "lblBcc"), "");
    EXPECT_FALSE(ButtonShown(*view, "btnShowBCC"));

    folder.Write("noext.bcc", "x@y\r\n");  // a message path without extension gets it added
    view = LoadedView(folder, "\r\nx\r\n", "noext");
    EXPECT_EQ(Text(*view, "lblBcc"), "x@y");

    // A message named only by its extension has its list in ".bcc", as its store is ".ATT".
    folder.Write(".bcc", "dot@y\r\n");
    view = LoadedView(folder, "\r\nx\r\n", ".cwm");
    EXPECT_EQ(Text(*view, "lblBcc"), "dot@y");
}

// A window that loads a second message starts from an empty Bcc list: the first message's
// recipients are neither shown nor listed for one without a ".bcc" file.
TEST(EmailViewHeader, ASecondMessageStartsFromAnEmptyBccList) {
    MessageFolder folder;
    FakeUi ui;
    folder.Write("first.bcc", "hidden@b.example\r\n");
    TfrmEmailView view;
    view.LoadMessageFile(folder.Write("first.cwm", "Subject: first\r\n\r\nx\r\n"));
    EXPECT_EQ(Text(view, "lblBcc"), "hidden@b.example");
    view.LoadMessageFile(folder.Write("second.cwm", "Subject: second\r\n\r\nx\r\n"));
    EXPECT_EQ(Text(view, "lblBcc"), "");
    EXPECT_EQ(view.BccList().Count(), 0u);
    view.btnShowBCCClick();
    ASSERT_EQ(ui.dialogs.lists.size(), 1u);
    EXPECT_EQ(ui.dialogs.lists[0].lines.Count(), 0u);
}

TEST(EmailViewHeader, EmptyFileGivesEmptyRows) {
    MessageFolder folder;
    FakeUi ui;
    auto view = LoadedView(folder, "");
    for (const char* label : {"lblFrom", "lblTo", "lblCC", "lblBcc", "lblSubject", "lblDateSent"})
        EXPECT_EQ(Text(*view, label), "") << label;
    EXPECT_FALSE(view->AttachmentPaneVisible());
    EXPECT_EQ(view->ActivePage(), "Text");
}

TEST(EmailViewHeader, MessageWithoutAUsableDateShowsAndPrintsAnEmptySentValue) {
    MessageFolder folder;
    FakeUi ui;
    for (const char* header : {"Subject: no date\r\n", "Date: sometime next week\r\n", "Date:\r\n"}) {
        auto view = LoadedView(folder, std::string(header) + "\r\nx\r\n");
        EXPECT_EQ(Text(*view, "lblDateSent"), "") << header;
        EXPECT_EQ(FindIn<QLabel>(*view, "lblDateSent")->width(), 0) << header;
        EXPECT_TRUE(view->PrintHeaderHtml().contains(
            QStringLiteral(R"(<tr><td width="15%"><strong>Sent:</strong></td><td></td></tr>)")))
            << header;
    }
}

TEST(EmailViewHeader, MidnightShowsTheDateAlone) {
    MessageFolder folder;
    FakeUi ui;
    auto view = LoadedView(folder, "Date: Tue, 1 Oct 2019 00:00:00 +0000\r\n\r\nx\r\n");
    EXPECT_EQ(Text(*view, "lblDateSent"), "10/1/19");
}

TEST(DateTimeText, ShortDateAndLongTimeOfTheLocale) {
    EXPECT_EQ(DateTimeText(0), "");  // no date
    EXPECT_EQ(DateTimeText(std::nan("")), "");
    EXPECT_EQ(DateTimeText(1), "12/31/99");
    EXPECT_EQ(DateTimeText(45355.0), "3/4/24");
    EXPECT_EQ(DateTimeText(45355.0 + (13 * 3600 + 2 * 60 + 3) / 86400.0), "3/4/24 1:02:03 PM");
    EXPECT_EQ(DateTimeText(45355.0 + 0.4 / 86400.0), "3/4/24");  // milliseconds are not looked at
    EXPECT_EQ(DateTimeText(-1.5), "12/29/99 12:00:00 PM");      // before day 0: the time is the fraction's size
}

TEST(EmailViewLoading, FailureLeavesTheNormalCursorAndPassesTheErrorOn) {
    MessageFolder folder;
    FakeUi ui;
    TfrmEmailView view;
    const std::string path = folder.Path("absent.cwm");
    try {
        view.LoadMessageFile(path);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + path + "\". No such file or directory");
    }
    EXPECT_EQ(ui.cursor.CurrentShape(), Cursor::Shape::Default);
}

TEST(EmailViewLoading, NulBytesInTheMessageFileAreDataNotItsEnd) {
    MessageFolder folder;
    FakeUi ui;
    // A UTF-16 text part sent as binary, then a PDF attachment.
    auto view = LoadedView(folder,
                           "From: ann@a.example\r\n"
                           "Subject: UTF-16 and a PDF\r\n"
                           "MIME-Version: 1.0\r\n"
                           "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
                           "\r\n"
                           "--b1\r\n"
                           "Content-Type: text/plain; charset=utf-16le\r\n"
                           "Content-Transfer-Encoding: binary\r\n"
                           "\r\n"
                           "H\0i\0\n\0\r\n"
                           "--b1\r\n"
                           "Content-Type: application/pdf; name=\"doc.pdf\"\r\n"
                           "Content-Disposition: attachment; filename=\"doc.pdf\"\r\n"
                           "Content-Transfer-Encoding: base64\r\n"
                           "\r\n"
                           "JVBERi0xLjQK\r\n"
                           "--b1--\r\n"s);
    auto* list = FindIn<QTreeWidget>(*view, "RzListView1");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "doc.pdf");
    EXPECT_EQ(list->topLevelItem(0)->text(1), "9");
    EXPECT_EQ(list->topLevelItem(0)->text(2), "application/pdf");
    EXPECT_TRUE(view->AttachmentPaneVisible());

    // One stray NUL in a header line: the lines after it are still read.
    view = LoadedView(folder, "Subject: a\0b\r\nTo: bob@b.example\r\n\r\nx\r\n"s);
    EXPECT_EQ(Text(*view, "lblTo"), "bob@b.example");
}

TEST(StripQuotes, RemovesOnlyDoubleQuotes) {
    EXPECT_EQ(StripQuotes("\"a\" 'b' \"\"c"), "a 'b' c");
    EXPECT_EQ(StripQuotes(""), "");
    mime::TLineList list{"\"x, y\" <a@b>", "c@d"};
    EXPECT_EQ(ListText(list), "x, y <a@b>,c@d");
    EXPECT_EQ(ListText(mime::TLineList{""}), "");
    EXPECT_EQ(ListText(mime::TLineList{}), "");
}

}  // namespace
