/*
 * Tests three ways of keeping QTextDocument blocks bounded. PlainTextStretches feeds a plain text
 * in pieces, CutLongBlocks splits over-long paragraphs, and JoinShortBlocks merges runs of short
 * ones. Each test compares toPlainText before and after, allowing only the line breaks that cuts
 * add, and uses LongestBlock to check that no block exceeds kLongest.
 */
#include "viewer/bodydisplay/displayblocks.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace displayblocks;

// A plain text put into a document stretch by stretch, as a long body is.
QTextDocument* Fill(QTextDocument& doc, const std::string& text, bool finalLineEndMakesLine, size_t stretch = 1000) {
    // Each Next result is appended at the document's end, so the document grows piece by piece as
    // it does when a long body is shown.
    PlainTextStretches stretches(text, finalLineEndMakesLine);
    QTextCursor cursor(&doc);
    while (!stretches.AtEnd()) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(stretches.Next(stretch));
    }
    return &doc;
}

int LongestBlock(const QTextDocument& doc) {
    int longest = 0;
    // QTextBlock::length counts the block's separator, hence the minus one.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) longest = std::max(longest, b.length() - 1);
    return longest;
}

TEST(PlainTextStretches, GiveEveryLineInFewBlocksOfBoundedLength) {
    struct Case {
        const char* what;
        std::string text;
        bool finalLineEndMakesLine;
        std::string shown;  // toPlainText
    };
    std::string lines, linesShown;
    for (int i = 0; i < 3000; ++i) {
        // Line ends rotate by index: a multiple of 3 that is even ends in "\r", a multiple of 3
        // that is odd ends in "\n", and any other index ends in "\r\n" (0 gives "\r", 1 gives
        // "\r\n", 3 gives "\n"). All three must show as "\n".
        lines += "line " + std::to_string(i) + (i % 3 ? "\r\n" : i % 2 ? "\n" : "\r");
        linesShown += "line " + std::to_string(i) + "\n";
    }
    const std::string words = [] {
        std::string w;
        for (int i = 0; i < 9000; ++i) w += "word ";
        return w;
    }();
    // finalLineEndMakesLine true keeps a trailing line end as an empty last line ("a\nb\n"); false
    // drops it ("a\nb").
    const Case cases[] = {
        {"empty", "", true, ""},
        {"one line without end", "abc", true, "abc"},
        {"line end at the end, Qt's reading", "a\r\nb\r\n", true, "a\nb\n"},
        {"line end at the end, the memo's", "a\r\nb\r\n", false, "a\nb"},
        {"empty lines", "\r\n\r\nx\r\n", false, "\n\nx"},
        {"many lines, every kind of line end", lines, true, linesShown},
        {"a paragraph of 45000 characters", words + "\r\n", false, words},
        {"a line without a blank", std::string(20000, 'x') + "\xC3\xA9", false, std::string(20000, 'x') + "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTextDocument doc;
        Fill(doc, c.text, c.finalLineEndMakesLine);
        QString shown = doc.toPlainText();
        // A line longer than a block shows with a break at each cut; nothing else differs.
        if (c.text.size() > 9000 && !c.text.starts_with("line")) shown.remove(QLatin1Char('\n'));
        EXPECT_EQ(shown.toStdString(), c.shown);
        EXPECT_LE(LongestBlock(doc), kLongest);
    }
    QTextDocument doc;
    Fill(doc, lines, true);
    // 3000 short lines must share blocks rather than take one block each.
    EXPECT_LT(doc.blockCount(), 20);  // 3000 lines in a handful of blocks
}

// A 5000-word paragraph with a 20px first-line indent, a list item of the same words and 3000
// <br>-separated lines are cut. The paragraph's vertical margins must stay only at its outer ends,
// top on the first part and bottom on the last, so the parts stack with no gap. The indent must
// stay only on the first part.
TEST(CutLongBlocks, PartsShowAsTheParagraphDidWithMarginsAtItsEnds) {
    QTextDocument doc;
    std::string words, lines;
    for (int i = 0; i < 5000; ++i) words += "word" + std::to_string(i) + " ";
    for (int i = 0; i < 3000; ++i) lines += "line " + std::to_string(i) + "<br>";
    doc.setHtml(QString::fromStdString("<p>before</p><p style=\"text-indent:20px\">" + words + "</p><ul><li>" + words +
                                       "</li><li>second item</li></ul><p>" + lines + "</p><p>after</p>"));
    const QString before = doc.toPlainText();
    CutLongBlocks(doc, 0);
    EXPECT_LE(LongestBlock(doc), kLongest);
    QString after = doc.toPlainText();
    // The cuts are line breaks in the text; at a <br> the break replaces it.
    EXPECT_EQ(after.remove(QLatin1Char('\n')).remove(QLatin1Char(' ')),
              QString(before).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')));

    const QTextBlock first = doc.findBlock(doc.toPlainText().indexOf("word0"));
    EXPECT_EQ(first.blockFormat().topMargin(), 12);
    EXPECT_EQ(first.blockFormat().bottomMargin(), 0);
    EXPECT_EQ(first.blockFormat().textIndent(), 20);
    QTextBlock part = first.next();
    EXPECT_EQ(part.blockFormat().topMargin(), 0);
    EXPECT_EQ(part.blockFormat().textIndent(), 0);
    while (!part.text().contains("word4999")) part = part.next();
    EXPECT_EQ(part.blockFormat().bottomMargin(), 12);

    // The list item keeps one marker; its other parts stand where its text stands.
    const QTextBlock item = doc.findBlock(doc.toPlainText().lastIndexOf("word0"));
    ASSERT_NE(item.textList(), nullptr);
    EXPECT_EQ(item.next().textList(), nullptr);
    EXPECT_EQ(item.next().blockFormat().indent(), item.textList()->format().indent());
    EXPECT_EQ(item.textList()->count(), 2);
}

// 300 one-line divs are expected to merge. Paragraphs with their own margins, list items, the
// table cell and the right-aligned div must keep their own blocks. Merged lines are joined by
// U+2028, which toPlainText reads as '\n', so the text stays equal.
TEST(JoinShortBlocks, JoinsOnlyWhatLooksTheSameJoined) {
    QTextDocument doc;
    QString html;
    for (int i = 0; i < 300; ++i) html += QString("<div>line %1</div>").arg(i);
    html += "<p>paragraph one</p><p>paragraph two</p><ul><li>a</li><li>b</li></ul>"
            "<table><tr><td>cell</td></tr></table><div>after</div><div align=right>right</div>";
    doc.setHtml(html);
    const QString before = doc.toPlainText();
    const int blocks = doc.blockCount();
    JoinShortBlocks(doc, 0);
    EXPECT_EQ(doc.toPlainText(), before);  // line separators read as line breaks
    EXPECT_LT(doc.blockCount(), blocks - 290);
    EXPECT_EQ(doc.findBlock(before.indexOf("paragraph two")).text(), "paragraph two");
    EXPECT_NE(doc.findBlock(before.indexOf("b\n")).textList(), nullptr);
    EXPECT_EQ(doc.findBlock(before.indexOf("right")).text(), "right");
    EXPECT_TRUE(doc.findBlock(before.indexOf("line 299")).text().contains(QChar::LineSeparator));
}

}  // namespace
