#include "viewer/bodydisplay/richtextview.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string PngBytes(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

bool HasReddishPixel(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return true;
        }
    return false;
}

TEST(RichTextView, AsksForEveryPictureReferenceInDocumentOrderDuringTheLoad) {
    RichTextView view;
    std::vector<std::string> asked;
    view.SetImageRequestHandler([&](RichTextImageRequest& request) {
        asked.push_back(request.Url());
        if (request.Url() == "cid:logo") return request.LoadPicture(PngBytes(7, 5, Qt::blue), "logo.png");
        return false;
    });
    view.LoadFromString(
        "<html><body><img src=\"cid:logo\"><p>x</p><table><tr><td><img src=\"http://a/b.gif\"></td></tr></table>"
        "<img src=\"cid:logo\"><img src=\"rel/pic.jpg\"></body></html>",
        "HTML");
    EXPECT_TRUE(asked.empty());  // the reading goes on off this thread
    view.FinishLoading();
    EXPECT_EQ(asked, (std::vector<std::string>{"cid:logo", "http://a/b.gif", "cid:logo", "rel/pic.jpg"}));
    EXPECT_EQ(view.ImageRequestCount(), 4);
    EXPECT_EQ(view.PictureFor("cid:logo").size(), QSize(7, 5));
    EXPECT_TRUE(view.PictureFor("http://a/b.gif").isNull());  // left out: the placeholder

    view.resize(400, 300);
    view.grab();  // layout and paint ask again, but only the document's own answers are used
    EXPECT_EQ(asked.size(), 4u);
}

TEST(RichTextView, NeverReadsLocalFilesNamedInTheDocument) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath("red.png");
    {
        QFile f(png);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::string bytes = PngBytes(40, 40, Qt::red);
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    const QString css = dir.filePath("style.css");
    {
        QFile f(css);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("p { color: #ff0000; background-color: #ff0000 } body { background-color: #ff0000 }");
    }
    const std::string dataUrl =
        "data:image/png;base64," + QByteArray::fromStdString(PngBytes(40, 40, Qt::red)).toBase64().toStdString();
    const std::string html = "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"" + css.toStdString() +
                             "\"><link rel=\"stylesheet\" href=\"file://" + css.toStdString() +
                             "\"></head><body><p>text</p><img src=\"" + png.toStdString() + "\"><img src=\"file://" +
                             png.toStdString() + "\"><img src=\"" + dataUrl + "\"><img src=\"red.png\"></body></html>";
    QDir::setCurrent(dir.path());  // even a relative name would find the file here
    RichTextView view;             // no handler: nothing is answered
    view.LoadFromString(html, "HTML");
    view.FinishLoading();
    view.resize(400, 300);
    const QImage shot = view.grab().toImage();
    QDir::setCurrent(QDir::tempPath());
    EXPECT_FALSE(HasReddishPixel(shot));
    EXPECT_EQ(view.ImageRequestCount(), 4);
    const QVariant resource = view.Document()->resource(QTextDocument::ImageResource, QUrl(png));
    EXPECT_EQ(resource.value<QImage>().size(), QSize(1, 1));
    // The clone that printing may use carries the same answers.
    std::unique_ptr<QTextDocument> clone(view.Document()->clone());
    EXPECT_EQ(clone->resource(QTextDocument::ImageResource, QUrl(png)).value<QImage>().size(), QSize(1, 1));
}

TEST(RichTextView, AutoFormatReadsHtmlOnlyWhenTheTextLooksLikeHtml) {
    RichTextView view;
    view.LoadFromString("a < b and <c@d.example>\r\nsecond line\r\n", "AUTO");
    EXPECT_EQ(view.LoadedFormat(), "TEXT");
    EXPECT_EQ(view.PlainText(), "a < b and <c@d.example>\nsecond line\n");
    view.LoadFromString("Write to <headoffice@example.com> or <bodyguard@example.com>\r\n<htmlfile>\r\n", "AUTO");
    EXPECT_EQ(view.LoadedFormat(), "TEXT");
    EXPECT_EQ(view.PlainText(), "Write to <headoffice@example.com> or <bodyguard@example.com>\n<htmlfile>\n");
    view.LoadFromString("Hello\r\n<body><b>bold</b></body>\r\n", "AUTO");
    EXPECT_EQ(view.LoadedFormat(), "HTML");
    EXPECT_EQ(view.PlainText().find("<b>"), std::string::npos);
    view.LoadFromString("<b>x</b>", "HTML");
    EXPECT_EQ(view.LoadedFormat(), "HTML");
    view.Clear();
    EXPECT_TRUE(view.Document()->isEmpty());
}

TEST(RichTextView, LinkClickGoesToTheHandlerAndNavigatesNowhere) {
    RichTextView view;
    std::vector<std::string> clicked;
    view.SetHyperlinkHandler([&](const std::string& url) { clicked.push_back(url); });
    view.LoadFromString("<html><body><p><a href=\"http://example.com/page\">LINKLINKLINK</a></p></body></html>", "HTML");
    view.resize(400, 200);
    view.show();
    QApplication::processEvents();
    QTextCursor cursor(view.Document());
    cursor.setPosition(3);
    const QPoint at = view.cursorRect(cursor).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, view.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &press);
    QApplication::sendEvent(view.viewport(), &release);
    EXPECT_EQ(clicked, std::vector<std::string>{"http://example.com/page"});
    EXPECT_TRUE(view.source().isEmpty());
    EXPECT_NE(view.PlainText().find("LINKLINKLINK"), std::string::npos);
    view.hide();
}

TEST(RichTextView, GoToStartPutsCaretAndViewAtTheTop) {
    RichTextView view;
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\r\n";
    view.LoadFromString(text, "AUTO");
    view.resize(300, 100);
    QTextCursor end(view.Document());
    end.movePosition(QTextCursor::End);
    view.setTextCursor(end);
    view.ensureCursorVisible();
    view.GoToStart();
    EXPECT_EQ(view.textCursor().position(), 0);
    EXPECT_EQ(view.textCursor().selectionEnd(), 0);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
}

// A long body must not be laid out in one go when it is loaded and the view goes to its
// start: that takes seconds for a long log. A long plain text goes on loading from the
// event loop, an HTML text is read off the thread, and Qt lays either out from the event
// loop.
TEST(RichTextView, LoadAndGoToStartLeaveTheLayoutOfALongTextForLater) {
    RichTextView view;
    view.resize(300, 100);
    view.show();
    QApplication::processEvents();
    std::string plain, html = "<html><body>";
    for (int i = 0; i < 20000; ++i) {
        plain += "line " + std::to_string(i) + "\r\n";
        html += "<div>line " + std::to_string(i) + "</div>";
    }
    for (const auto& [text, format] : {std::pair{plain, "TEXT"}, std::pair{html + "</body></html>", "HTML"}}) {
        view.LoadFromString(text, format);
        EXPECT_TRUE(view.Loading()) << format;
        // The HTML text comes in one piece from its reading (the plain text's first stretch
        // is in at once).
        if (std::string(format) == "HTML") view.FinishLoading();
        view.GoToStart();
        EXPECT_EQ(view.textCursor().position(), 0) << format;
        EXPECT_EQ(view.document()->lastBlock().layout()->lineCount(), 0) << format;
        EXPECT_NE(view.PlainText().find("line 19999"), std::string::npos) << format;
    }
    view.hide();
}

// The pictures of a document are asked for once per reference and in document order while
// it loads, and are in the document at their size before it lays them out; a load again
// asks again.
TEST(RichTextView, PicturesOfALongDocumentAreAskedForOnceEachInDocumentOrder) {
    RichTextView view;
    std::vector<std::string> asked;
    int finished = 0;
    view.SetLoadFinishedHandler([&] { ++finished; });
    view.SetImageRequestHandler([&](RichTextImageRequest& request) {
        asked.push_back(request.Url());
        return request.LoadPicture(PngBytes(9, 7, Qt::red), "p.png");
    });
    std::string html = "<html><body>", filler;
    for (int i = 0; i < 3000; ++i) filler += "<p>filler paragraph " + std::to_string(i) + "</p>";
    std::vector<std::string> expected;
    for (int k = 0; k < 6; ++k) {
        const std::string ref = "cid:pic" + std::to_string(k % 4);  // pic0 and pic1 twice
        html += "<p><img src=\"" + ref + "\"></p>" + filler;
        expected.push_back(ref);
    }
    view.LoadFromString(html + "</body></html>", "HTML");
    view.FinishLoading();
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(view.ImageRequestCount(), 6);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(view.PictureFor("cid:pic3").size(), QSize(9, 7));
    asked.clear();
    view.LoadFromString(html + "</body></html>", "HTML");
    view.FinishLoading();
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(finished, 2);
}

TEST(RichTextImageRequest, ChoosesTheFormatFromTheNameAndFallsBackToTheBytes) {
    const std::string png = PngBytes(3, 2, Qt::green);
    RichTextImageRequest byName("x");
    EXPECT_TRUE(byName.LoadPicture(png, "a.PNG"));
    RichTextImageRequest wrongName("x");
    EXPECT_FALSE(wrongName.LoadPicture(png, "a.gif"));  // the name decides when it names a format
    RichTextImageRequest noName("x");
    EXPECT_TRUE(noName.LoadPicture(png, ""));
    EXPECT_EQ(noName.Picture().size(), QSize(3, 2));
    RichTextImageRequest garbage("x");
    EXPECT_FALSE(garbage.LoadPicture("not a picture", "a.dat"));
    EXPECT_FALSE(garbage.HasPicture());
    EXPECT_FALSE(garbage.SetPicture(QImage()));
}

}  // namespace

namespace {

// A body with a style sheet whose rules Qt matches against every paragraph and each of its
// classes: its reading takes Qt milliseconds, far more than a time budget of 0 ms.
std::string SlowStyledHtml(const std::string& extra = {}) {
    std::string html = "<html><head><style>";
    for (int i = 0; i < 400; ++i) html += "p.c" + std::to_string(i) + " span { color: #123456 }\n";
    html += "</style></head><body>" + extra;
    for (int i = 0; i < 600; ++i) {
        html += "<p class=\"";
        for (int k = 0; k < 20; ++k) html += "c" + std::to_string((i + k) % 400) + " ";
        html += "\">paragraph" + std::to_string(i) + "</p>";
    }
    return html + "</body></html>";
}

bool ShowsEveryParagraph(RichTextView& view) {
    const std::string text = view.PlainText();
    for (int i = 0; i < 600; ++i)
        if (text.find("paragraph" + std::to_string(i)) == std::string::npos) return false;
    return true;
}

}  // namespace

// The time budgets run out at once here: a body whose reading is given up shows in the
// next simpler form, with its note, its whole text, and one end of the load.
TEST(RichTextView, ABodyNotReadInTimeShowsWithoutItsStylesOrElseAsText) {
    struct Case {
        int firstPieceMs;
        int withoutStylesMs;
        RichTextView::Form shown;
        const char* format;
    };
    const Case cases[] = {
        {60000, 60000, RichTextView::Form::kAsWritten, "HTML"},
        {0, 60000, RichTextView::Form::kWithoutStyles, "HTML"},
        {0, 0, RichTextView::Form::kAsText, "TEXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shown));
        RichTextView view;
        view.SetTimeBudgets(c.firstPieceMs, c.withoutStylesMs, 60000);
        int finished = 0;
        view.SetLoadFinishedHandler([&] { ++finished; });
        view.LoadFromString(SlowStyledHtml(), "HTML");
        EXPECT_TRUE(view.Loading());
        view.FinishLoading();
        EXPECT_FALSE(view.Loading());
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(view.ShownForm(), c.shown);
        EXPECT_EQ(view.Note().isEmpty(), c.shown == RichTextView::Form::kAsWritten);
        EXPECT_EQ(view.findChild<QLabel*>("lblSimplified")->isHidden(), c.shown == RichTextView::Form::kAsWritten);
        EXPECT_EQ(view.LoadedFormat(), c.format);
        EXPECT_EQ(view.LoadedText().find("<style>") != std::string::npos, c.shown == RichTextView::Form::kAsWritten);
        EXPECT_TRUE(ShowsEveryParagraph(view));
    }
}

// What the window could not hold or lay out in time is shown as text at once, without
// waiting for Qt: Qt's reader would keep more than the window may use, the document would
// have more blocks than the window may hold, or a table is laid out too slowly at once.
TEST(RichTextView, ABodyTooCostlyForTheWindowShowsAsText) {
    std::string runs = "<p>";
    for (int i = 0; i < 80000; ++i) runs += "<b>x</b> ";
    std::string items = "<ul>";
    for (int i = 0; i <= HtmlReader::kMaxBlocks; ++i) items += "<li>x";
    std::string table = "<table border=1>";
    for (int i = 0; i < 20000; ++i) table += "<tr><td>row " + std::to_string(i) + "</td></tr>";
    for (const std::string& body : {runs + "</p>", items + "</ul>", table + "</table>"}) {
        RichTextView view;
        view.SetTimeBudgets(60000, 60000, 60000);  // only the costs decide
        view.LoadFromString("<html><body>" + body + "<p>last words</p></body></html>", "HTML");
        view.FinishLoading();
        EXPECT_EQ(view.ShownForm(), RichTextView::Form::kAsText);
        EXPECT_FALSE(view.Note().isEmpty());
        EXPECT_NE(view.PlainText().find("last words"), std::string::npos);
    }
}

// Pictures are asked for once per reference in a load, whichever form shows: a simpler
// form refers to the same pictures and gets the answers already given.
TEST(RichTextView, APictureIsAskedForOncePerLoadWhicheverFormShows) {
    for (int firstPieceMs : {60000, 0}) {
        RichTextView view;
        view.SetTimeBudgets(firstPieceMs, 60000, 60000);
        std::vector<std::string> asked;
        view.SetImageRequestHandler([&](RichTextImageRequest& request) {
            asked.push_back(request.Url());
            return request.LoadPicture(PngBytes(6, 4, Qt::red), "p.png");
        });
        view.LoadFromString(SlowStyledHtml("<img src=\"cid:a\"><img src=\"cid:b\"><img src=\"cid:a\">"), "HTML");
        view.FinishLoading();
        EXPECT_EQ(asked, (std::vector<std::string>{"cid:a", "cid:b", "cid:a"}));
        EXPECT_EQ(view.ImageRequestCount(), 3);
        EXPECT_EQ(view.PictureFor("cid:b").size(), QSize(6, 4));
        EXPECT_EQ(view.Document()->resource(QTextDocument::ImageResource, QUrl("cid:a")).value<QImage>().size(),
                  QSize(6, 4));
    }
}

// Loads that follow one another while earlier ones are still being read, or a Clear in
// between, leave only the last one's document: nothing of an earlier reading comes in
// afterwards. (Run under ThreadSanitizer too: the documents cross from the reading threads.)
TEST(RichTextView, ReadingsReplacedAtAnyMomentLeaveOnlyTheLastDocument) {
    RichTextView view;
    view.resize(400, 300);
    view.show();
    view.SetImageRequestHandler(
        [](RichTextImageRequest& request) { return request.LoadPicture(PngBytes(3, 3, Qt::blue), "p.png"); });
    std::string longBody = "<html><body>";
    for (int i = 0; i < 20000; ++i) longBody += "<p>long body paragraph " + std::to_string(i) + "<img src=\"cid:p\"></p>\r\n";
    longBody += "</body></html>";
    for (int round = 0; round < 40; ++round) {
        const std::string body = round % 3 == 0 ? longBody : "<p>round " + std::to_string(round) + "</p>";
        view.LoadFromString(body, "HTML");
        for (int i = 0; i < round % 7; ++i) QApplication::processEvents(QEventLoop::AllEvents, 2);
        if (round % 5 == 4) view.Clear();
    }
    view.LoadFromString("<p>the last body</p>", "HTML");
    view.FinishLoading();
    for (int i = 0; i < 50; ++i) QApplication::processEvents(QEventLoop::AllEvents, 2);
    EXPECT_EQ(view.PlainText(), "the last body");
    EXPECT_FALSE(view.Loading());
    EXPECT_EQ(view.ImageRequestCount(), 0);
    view.hide();
}
