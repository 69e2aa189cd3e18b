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

#include "document_shown.h"
#include "emailview_test_support.h"
#include "print_test_support.h"
#include "viewer/pictures/httpclient.h"
#include "viewer/bodydisplay/richtextview.h"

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

TEST(LongBody, EveryHtmlShapeShowsExactlyQtsReadingOfTheWholeText) {
    std::string chapters = "<ol>";
    for (int i = 1; i <= 40; ++i) {
        chapters += "<li>Chapter " + std::to_string(i) + "<ul>";
        for (int k = 0; k < 5; ++k) chapters += "<li>section " + std::to_string(k) + " of a longer text</li>";
        chapters += "</ul></li>";
    }
    chapters += "</ol>";
    std::string log = "<pre>";
    for (int i = 0; i < 16821; ++i)
        log += "2024-01-01 12:00:00 INFO worker " + std::to_string(i) + " finished its job\n";
    log += "</pre>";
    std::string reply = "<p>See below.</p><blockquote type=cite>";
    for (int i = 0; i < 6000; ++i) reply += "<div>&gt; quoted line " + std::to_string(i) + " of the earlier mail</div>";
    reply += "</blockquote><p>Regards</p>";
    // (Tables that Qt lays out in well under the time the window may take: one of 3,000
    // rows keeps it about 80 ms and would be shown in a simpler form.)
    std::string straying = "<table border=1>";
    for (int i = 0; i < 1000; ++i)
        straying += "<tr><td>cell " + std::to_string(i) + "</td></tr>stray" + std::to_string(i) + " ";
    straying += "</table>";
    std::string longCell = "<table border=1>";
    for (int i = 0; i < 700; ++i) longCell += "<tr><td>row " + std::to_string(i) + "</td><td>b</td></tr>";
    longCell += "<tr><td>first column</td><td>";
    for (int i = 0; i < 3000; ++i) longCell += "long" + std::to_string(i) + " ";
    longCell += "</td></tr><tr><td>after</td><td>end</td></tr></table>";
    std::string styled = "<html><head><style>";
    for (int i = 0; i < 9000; ++i) styled += ".unused" + std::to_string(i) + " { color: blue; margin: 1px; }\n";
    styled += "p.red { color: #ff0000; }</style></head><body>";
    for (int i = 0; i < 400; ++i) styled += "<p class=red>red paragraph " + std::to_string(i) + "</p>";
    styled += "</body></html>";
    std::string textarea = "<p>before</p><textarea>";
    for (int i = 0; i < 10000; ++i) textarea += "area text " + std::to_string(i) + " <b>not</b> <div>closed</div>\n";
    // Far more than is read whole: read in pieces, top-level paragraphs and headings.
    std::string report = "<html><body bgcolor=white>";
    for (int i = 0; report.size() <= 4200000; ++i)
        report += "<h3>part " + std::to_string(i) + "</h3><p>text of <b>part</b> " + std::to_string(i) +
                  " with a <a href=\"http://x.example/\">link</a></p>\r\n";
    report += "<p>the very end</p></body></html>";
    struct Case {
        const char* what;
        std::string html;
        std::vector<std::string> seen;  // text that must be shown
    };
    const Case cases[] = {
        {"numbered list with nested lists", chapters, {"Chapter 40"}},
        {"<pre> log", log, {"worker 16820 finished"}},
        {"quoted reply", reply, {"quoted line 5999", "Regards"}},
        {"text between table rows", straying, {"stray0", "stray999", "cell 999"}},
        {"table with a long cell", longCell, {"long2999", "after"}},
        {"big style sheet", styled, {"red paragraph 399"}},
        {"unclosed textarea", textarea, {"before", "area text 9999", "closed"}},
        {"report read in pieces", report, {"the very end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageFolder folder;
        FakeUi ui;
        auto view = ShownWhole(folder, c.html);
        auto* rich = FindIn<RichTextView>(*view, "wpEdPreview");
        EXPECT_EQ(rich->ShownForm(), RichTextView::Form::kAsWritten);
        QTextDocument whole;
        whole.setHtml(QString::fromStdString(rich->LoadedText()));
        const std::vector<std::string> shown = ShownBlocks(*rich->document());
        const std::vector<std::string> expected = ShownBlocks(whole);
        EXPECT_EQ(shown.size(), expected.size());
        for (std::size_t i = 0; i < std::min(shown.size(), expected.size()); ++i)
            ASSERT_EQ(shown[i], expected[i]) << "block " << i;
        const QString text = rich->document()->toPlainText();
        for (const std::string& piece : c.seen) EXPECT_TRUE(text.contains(QString::fromStdString(piece))) << piece;
        view->hide();
    }
}

TEST(LongBody, EveryShapeOpensWithItsFirstScreenAndShowsItsWholeTextInOrder) {
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.what);
        MessageFolder folder;
        FakeUi ui;
        auto view = LoadedView(folder, Message(shape));
        EXPECT_EQ(view->ActivePage(), shape.page);
        const std::string expected = Joined(shape.seen);
        // The first screen comes first (a plain text's at once, an HTML text's from its
        // reading), the rest from the event loop.
        EXPECT_TRUE(view->BodyLoading());
        while (ShownDocument(*view)->isEmpty()) QApplication::processEvents();
        const std::string first = Squeezed(ShownDocument(*view)->toPlainText());
        EXPECT_EQ(first.substr(0, 200), expected.substr(0, 200));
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

TEST(LongBody, TheEndKeyShowsTheLastLineOfAVeryLongDocument) {
    // Headings and paragraphs, more than is read in one piece (and fewer blocks than the
    // window holds).
    std::string html = "<html><body>";
    for (int i = 0; i < 45000; ++i)
        html += "<h3>heading " + std::to_string(i) + "</h3><p><b>bold</b> text of part " + std::to_string(i) + "</p>\r\n";
    html += "<p>the very end</p></body></html>";
    MessageFolder folder;
    FakeUi ui;
    auto view = ShownWhole(folder, html);
    auto* rich = FindIn<RichTextView>(*view, "wpEdPreview");
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(rich, &end);
    // Qt lays the document out from the event loop; the view follows its end meanwhile.
    const auto bottom = [&] {
        const QPoint lastLine(5, rich->viewport()->height() - 5);
        return rich->cursorForPosition(lastLine).block().text().trimmed().toStdString();
    };
    for (int i = 0; i < 3000 && bottom() != "the very end"; ++i) {
        rich->viewport()->repaint();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(bottom(), "the very end");
    view->hide();
}

TEST(LongBody, AnotherBodyReplacesOneStillLoading) {
    // A long text still filling the memo, then an HTML message: the memo's fill stops.
    MessageFolder folder;
    FakeUi ui;
    const Shape shape = Shapes()[3];
    auto view = LoadedView(folder, Message(shape));
    ASSERT_TRUE(view->BodyLoading());
    QPlainTextEdit* memo = FindIn<QPlainTextEdit>(*view, "edText");
    view->LoadMessageFile(folder.Write("short.cwm", "Content-Type: text/html\r\n\r\n<p>short body</p>\r\n"));
    const int memoBlocks = memo->document()->blockCount();
    while (view->BodyLoading()) QApplication::processEvents();  // the new body's reading
    for (int i = 0; i < 50; ++i) QApplication::processEvents();
    EXPECT_EQ(memo->document()->blockCount(), memoBlocks);
    EXPECT_EQ(FindIn<RichTextView>(*view, "wpEdPreview")->PlainText(), "short body ");
}

// A message box that, like a real one, runs an event loop until it is closed; during the
// box shown after skip more boxes, the user does something in the window.
class BoxWithEventLoop : public RecordingDialogs {
public:
    std::function<void()> meanwhile;
    int skip = 0;
    void MessageBox(const std::string& text, const std::string& caption, Icon icon) override {
        RecordingDialogs::MessageBox(text, caption, icon);
        QEventLoop loop;
        if (meanwhile && skip-- == 0) QTimer::singleShot(0, std::exchange(meanwhile, nullptr));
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
