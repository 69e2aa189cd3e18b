/*
 * Checks a LazyTextLayout installed as the document layout of a QTextBrowser over the long
 * document that LongView builds. The tests check four things. The first screen draws its picture
 * and the list indent while fewer than 100 blocks are laid out. Scrolling to the maximum reaches
 * the last block. A cursor rectangle and a hit test name the same position. A press and release on
 * the link emits anchorClicked. Each test builds its own view and calls
 * QApplication::processEvents so painting and layout run before it measures.
 */
#include "viewer/lazytextlayout.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A view of a long document laid out by LazyTextLayout: a heading, a list, a picture and a
// link, then many blocks of lines.
struct LongView {
    QTextBrowser view;
    QTextDocument* doc = new QTextDocument(&view);
    LazyTextLayout* layout = new LazyTextLayout(doc);

    explicit LongView(int lines = 200000) {
        // The layout is set before setHtml and the insert, so the whole document is built under
        // it.
        doc->setDocumentLayout(layout);
        QImage red(40, 30, QImage::Format_RGB32);
        red.fill(Qt::red);
        // The resource is registered before setHtml so the cid:red image resolves to this 40x30
        // red picture, which CountRed later finds on screen.
        doc->addResource(QTextDocument::ImageResource, QUrl("cid:red"), red);
        doc->setHtml("<h1>Heading</h1><ul><li>first item</li></ul><p><img src=\"cid:red\"> picture</p>"
                     "<p><a href=\"http://example.com/\">LINKLINK</a></p>");
        QString text;
        for (int i = 0; i < lines; ++i)
            text += QString("line %1").arg(i) + ((i % 50 == 49) ? QChar('\n') : QChar(QChar::LineSeparator));
        QTextCursor cursor(doc);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text + "the very end");
        // Without this a click would navigate the browser instead of only emitting anchorClicked.
        view.setOpenLinks(false);
        view.setDocument(doc);
        view.resize(500, 400);
        view.show();
        QApplication::processEvents();
    }
    ~LongView() { view.hide(); }

    QImage Shot() { return view.viewport()->grab().toImage(); }
    int CountRed(const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            }
        return n;
    }
};

TEST(LazyTextLayout, DrawsTheFirstScreenLayingOutOnlyWhatItShows) {
    LongView v;
    const QImage shot = v.Shot();
    // 40 * 30 * 9 / 10 = 1080 pixels, at least nine tenths of the picture's area.
    EXPECT_GT(v.CountRed(shot), 40 * 30 * 9 / 10);  // the picture at its size
    // Of the roughly 4000 blocks, only those near the first screen may be laid out.
    EXPECT_LT(v.layout->LaidOutBlocks(), 100);
    EXPECT_GT(v.view.verticalScrollBar()->maximum(), 200000);  // the whole document's height, estimated
    // The list item's text stands indented, right of its marker.
    QTextCursor item(v.doc);
    item.setPosition(static_cast<int>(v.doc->toPlainText().indexOf("first item")));
    EXPECT_GE(v.view.cursorRect(item).left(), 40);
}

TEST(LazyTextLayout, ScrollingToTheEndShowsTheEnd) {
    LongView v;
    // Each pass can change the scroll bar's maximum, so the test scrolls to the new maximum again.
    for (int i = 0; i < 3; ++i) {  // heights settle as blocks are laid out
        v.view.verticalScrollBar()->setValue(v.view.verticalScrollBar()->maximum());
        v.view.viewport()->repaint();
        QApplication::processEvents();
    }
    // The point is 10 pixels above the viewport's bottom edge, so it lies on the last visible
    // line.
    const QTextCursor bottom = v.view.cursorForPosition(QPoint(10, v.view.viewport()->height() - 10));
    EXPECT_EQ(bottom.block(), v.doc->lastBlock());
    EXPECT_TRUE(bottom.block().text().endsWith("the very end"));
    EXPECT_LT(v.layout->LaidOutBlocks(), 200);
}

TEST(LazyTextLayout, HitTestsAndCursorRectanglesAgree) {
    LongView v(1000);
    QTextCursor cursor(v.doc);
    for (int position : {0, 5, static_cast<int>(v.doc->toPlainText().indexOf("line 500")), v.doc->characterCount() - 1}) {
        SCOPED_TRACE(position);
        cursor.setPosition(position);
        v.view.setTextCursor(cursor);
        v.view.ensureCursorVisible();
        QApplication::processEvents();
        const QRect rect = v.view.cursorRect(cursor);
        EXPECT_EQ(v.view.cursorForPosition(rect.center() + QPoint(1, 0)).position(), position);
    }
}

TEST(LazyTextLayout, LinksAreClickable) {
    LongView v(100);
    QString clicked;
    QObject::connect(&v.view, &QTextBrowser::anchorClicked, [&](const QUrl& url) { clicked = url.toString(); });
    QTextCursor cursor(v.doc);
    // The offset of 3 lands inside the anchor text rather than on its edge.
    cursor.setPosition(v.doc->toPlainText().indexOf("LINKLINK") + 3);
    const QPoint at = v.view.cursorRect(cursor).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, v.view.viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, v.view.viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(v.view.viewport(), &press);
    QApplication::sendEvent(v.view.viewport(), &release);
    EXPECT_EQ(clicked, "http://example.com/");
}

}  // namespace
