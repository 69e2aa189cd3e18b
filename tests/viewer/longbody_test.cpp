// Bodies whose size or shape strains a text layout: each opens with its first screen, loads
// the rest from the event loop, shows its whole text in order and prints it whole.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "emailview_test_support.h"
#include "print_test_support.h"
#include "viewer/httpclient.h"
#include "viewer/lazytextlayout.h"

namespace {

struct Shape {
    const char* what;
    const char* type;
    std::string body;
    const char* page;
    // What a reader sees, in order: pieces of text without white space, each told apart
    // from every other (so that a lost one cannot hide behind a later one).
    std::vector<std::string> seen;
};

std::string Squeezed(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; });
    return text;
}

std::string Squeezed(const QString& text) {
    QString s = text;
    s.replace(QChar::LineSeparator, QLatin1Char('\n')).replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return Squeezed(s.toStdString());
}

std::string Joined(const std::vector<std::string>& pieces) {
    std::string all;
    for (const std::string& p : pieces) all += p;
    return all;
}

std::vector<Shape> Shapes() {
    std::string words, lines, brLines, divLines, endless;
    std::vector<std::string> seenWords, seenLines, seenEndless;
    for (int i = 0; i < 24000; ++i) {
        words += "word" + std::to_string(i) + "x ";
        seenWords.push_back("word" + std::to_string(i) + "x");
    }
    for (int i = 0; i < 12000; ++i) {
        const std::string line = "line " + std::to_string(i) + " of a log";
        lines += line + "\r\n";
        brLines += line + "<br>\r\n";
        divLines += "<div>" + line + "</div>\r\n";
        seenLines.push_back(Squeezed(line));
    }
    for (int i = 0; i < 30000; ++i) {
        endless += "[" + std::to_string(i) + "]";
        seenEndless.push_back("[" + std::to_string(i) + "]");
    }
    std::vector<std::string> seenBr = seenLines;
    seenBr.push_back("end");
    return {
        {"one paragraph, plain", "text/plain", words + "\r\n", "Text", seenWords},
        {"one paragraph, html", "text/html", "<html><body><p>" + words + "</p></body></html>", "Html", seenWords},
        {"lines joined by <br>", "text/html", "<html><body><p>" + brLines + "end</p></body></html>", "Html", seenBr},
        {"many lines, plain", "text/plain", lines, "Text", seenLines},
        {"many lines, html", "text/html", "<html><body>" + divLines + "</body></html>", "Html", seenLines},
        {"one endless line", "text/plain", endless + "\r\n", "Text", seenEndless},
    };
}

std::string Message(const Shape& s) {
    return std::string("From: a@example.com\r\nTo: b@example.com\r\nSubject: long\r\nContent-Type: ") + s.type +
           "\r\n\r\n" + s.body;
}

QTextDocument* ShownDocument(TfrmEmailView& view) {
    QWidget* page = FindIn<QStackedWidget>(view, "Notebook1")->currentWidget();
    if (auto* memo = page->findChild<QPlainTextEdit*>()) return memo->document();
    return page->findChild<RichTextView*>()->document();
}

// A window showing the HTML body, loaded to its end.
std::unique_ptr<TfrmEmailView> ShownWhole(MessageFolder& folder, const std::string& html) {
    auto view = LoadedView(folder, "Content-Type: text/html\r\n\r\n" + html);
    view->show();
    view->FinishBody();
    QApplication::processEvents();
    return view;
}

TEST(LongBody, EveryShapeOpensWithItsFirstScreenAndShowsItsWholeTextInOrder) {
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.what);
        MessageFolder folder;
        FakeUi ui;
        auto view = LoadedView(folder, Message(shape));
        EXPECT_EQ(view->ActivePage(), shape.page);
        const std::string expected = Joined(shape.seen);
        // The first screen is there at once, the rest comes from the event loop.
        const std::string first = Squeezed(ShownDocument(*view)->toPlainText());
        EXPECT_EQ(first.substr(0, 200), expected.substr(0, 200));
        EXPECT_EQ(view->BodyLoading(), first.size() < expected.size());
        while (view->BodyLoading()) QApplication::processEvents();
        EXPECT_EQ(Squeezed(ShownDocument(*view)->toPlainText()), expected);
        // The view stayed at the start while the rest came in.
        auto* area = FindIn<QStackedWidget>(*view, "Notebook1")->currentWidget()->findChild<QAbstractScrollArea*>();
        EXPECT_EQ(area->verticalScrollBar()->value(), 0);
        EXPECT_TRUE(ui.dialogs.boxes.empty());
        // No block that a layout cannot hold.
        for (QTextBlock b = ShownDocument(*view)->begin(); b.isValid(); b = b.next()) ASSERT_LE(b.length(), 8193);
    }
}

TEST(LongBody, EveryShapePrintsWhole) {
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.what);
        MessageFolder folder;
        FakeUi ui;
        QTemporaryDir dir;
        std::vector<QString> jobs;
        auto view = LoadedView(folder, Message(shape));
        view->SetPrinter(std::make_unique<PdfPrinter>(dir.filePath("print.pdf"), jobs));
        FindIn<QToolButton>(*view, "BtnPrint")->click();  // at once, not waiting for the event loop
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_TRUE(ui.dialogs.boxes.empty());
        QString printed;
        for (const QString& page : PdfPages(dir.filePath("print.pdf"))) {
            QStringList lines = page.trimmed().split('\n');
            lines.removeLast();  // the footer
            printed += lines.join('\n') + '\n';
        }
        // Every piece, in order. (A line at the foot of a page is also in the page after it,
        // drawn outside the area the page shows, and a PDF reader finds it there too.)
        const std::string all = Squeezed(printed);
        size_t at = 0;
        for (const std::string& piece : shape.seen) {
            const size_t found = all.find(piece, at);
            ASSERT_NE(found, std::string::npos) << piece << " not printed after " << all.substr(at > 60 ? at - 60 : 0, 120);
            at = found + piece.size();
        }
    }
}

TEST(LongBody, AVeryLongDocumentIsLaidOutOnlyWhereItIsShown) {
    std::string html = "<html><body><h1>Report</h1>";
    for (int i = 0; i < 90000; ++i) html += "<div>line " + std::to_string(i) + " of a long report</div>\r\n";
    html += "<p>the very end</p></body></html>";
    MessageFolder folder;
    FakeUi ui;
    auto view = ShownWhole(folder, html);
    auto* rich = FindIn<RichTextView>(*view, "wpEdPreview");
    ASSERT_NE(rich->LazyLayout(), nullptr);
    EXPECT_LT(rich->LazyLayout()->LaidOutBlocks(), 100);
    EXPECT_EQ(rich->cursorForPosition(QPoint(5, 5)).block(), rich->document()->firstBlock());
    for (int i = 0; i < 3; ++i) {  // the height settles as the blocks shown are laid out
        rich->verticalScrollBar()->setValue(rich->verticalScrollBar()->maximum());
        rich->viewport()->repaint();
        QApplication::processEvents();
    }
    const QTextBlock bottom = rich->cursorForPosition(QPoint(5, rich->viewport()->height() - 5)).block();
    EXPECT_EQ(bottom.text().trimmed(), "the very end");
    EXPECT_LT(rich->LazyLayout()->LaidOutBlocks(), 200);
    view->hide();
}

TEST(LongBody, TheEndKeyShowsTheLastLineOfAVeryLongDocument) {
    // Headings and paragraphs, whose heights the layout learns only as it draws them.
    std::string html = "<html><body>";
    for (int i = 0; i < 60000; ++i)
        html += "<h3>heading " + std::to_string(i) + "</h3><p><b>bold</b> text of part " + std::to_string(i) + "</p>\r\n";
    html += "<p>the very end</p></body></html>";
    MessageFolder folder;
    FakeUi ui;
    auto view = ShownWhole(folder, html);
    auto* rich = FindIn<RichTextView>(*view, "wpEdPreview");
    ASSERT_NE(rich->LazyLayout(), nullptr);
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(rich, &end);
    for (int i = 0; i < 10; ++i) {
        rich->viewport()->repaint();
        QApplication::processEvents();
    }
    const QTextBlock bottom = rich->cursorForPosition(QPoint(5, rich->viewport()->height() - 5)).block();
    EXPECT_EQ(bottom.text().trimmed().toStdString(), "the very end");
    view->hide();
}

TEST(LongBody, AnotherBodyReplacesOneStillLoading) {
    MessageFolder folder;
    FakeUi ui;
    const Shape shape = Shapes()[2];
    auto view = LoadedView(folder, Message(shape));
    ASSERT_TRUE(view->BodyLoading());
    view->LoadMessageFile(folder.Write("short.cwm", "Content-Type: text/html\r\n\r\n<p>short body</p>\r\n"));
    for (int i = 0; i < 50; ++i) QApplication::processEvents();
    EXPECT_FALSE(view->BodyLoading());
    EXPECT_EQ(FindIn<RichTextView>(*view, "wpEdPreview")->PlainText(), "short body ");
}

// A message box that, like a real one, runs an event loop until it is closed; during the
// first box shown after it is armed, the user does something in the window.
class BoxWithEventLoop : public RecordingDialogs {
public:
    std::function<void()> meanwhile;
    void MessageBox(const std::string& text, const std::string& caption, Icon icon) override {
        RecordingDialogs::MessageBox(text, caption, icon);
        QEventLoop loop;
        if (auto action = std::exchange(meanwhile, nullptr)) QTimer::singleShot(0, action);
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

TEST(LongBody, TheBoxOfFailedPicturesLetsTheUserLoadThemAgainOrOpenAnotherMessage) {
    std::string html = "<html><body>";
    for (int i = 0; i < 40000; ++i) {
        html += "<p>paragraph " + std::to_string(i) + "</p>\r\n";
        if (i % 10000 == 100) html += "<img src=\"http://127.0.0.1:1/" + std::to_string(i) + ".png\">";
    }
    html += "<p>the very end</p></body></html>";
    struct Case {
        const char* what;
        std::function<void(TfrmEmailView&, MessageFolder&)> meanwhile;
        std::string shownEnd;
        size_t boxes;  // one per load of the pictures
    };
    const Case cases[] = {
        {"Load Images again", [](TfrmEmailView& v, MessageFolder&) { v.lnkLoadImagesClick(); }, "the very end", 2},
        {"another message",
         [](TfrmEmailView& v, MessageFolder& f) {
             v.LoadMessageFile(f.Write("short.cwm", "Content-Type: text/html\r\n\r\n<p>a short message</p>"));
         },
         "a short message", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageFolder folder;
        BoxWithEventLoop boxes;
        RecordingCursor cursor;
        ScopedDialogs dialogsGuard(boxes);
        ScopedCursor cursorGuard(cursor);
        auto view = LoadedView(folder, "Content-Type: text/html\r\n\r\n" + html);
        view->SetHttpFetcher(
            std::make_unique<FunctionFetcher>([](const std::string&) -> std::string { throw EHttpError("offline"); }));
        boxes.meanwhile = [&] { c.meanwhile(*view, folder); };  // during the box of failed pictures
        view->lnkLoadImagesClick();
        while (view->BodyLoading() || view->RemotePicturesBusy()) QApplication::processEvents();
        const std::string text = FindIn<RichTextView>(*view, "wpEdPreview")->PlainText();
        EXPECT_EQ(text.substr(text.find_last_not_of(" \n", text.size() - 1) - c.shownEnd.size() + 1, c.shownEnd.size()),
                  c.shownEnd);
        EXPECT_EQ(boxes.boxes.size(), c.boxes);
    }
}

}  // namespace
