#include "viewer/bodydisplay/documentfill.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/bodydisplay/htmlcuts.h"

namespace {

// What a document shows, block by block: text, block and character formats (with the
// number of a list item), and the formats of its runs of text.
std::vector<std::string> Shown(const QTextDocument& doc) {
    std::vector<std::string> out;
    const auto properties = [](QTextFormat format) {
        format.setObjectIndex(-1);
        std::string s;
        for (const auto& [key, value] : format.properties().asKeyValueRange())
            s += std::to_string(key) + "=" + value.toString().toStdString() + ";";
        return s;
    };
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        std::string line = b.text().toStdString() + " | " + properties(b.blockFormat()) + " | " +
                           properties(b.charFormat());
        if (b.textList()) line += " | item " + b.textList()->itemText(b).toStdString();
        for (auto it = b.begin(); !it.atEnd(); ++it)
            line += " | " + it.fragment().text().toStdString() + ":" + properties(it.fragment().charFormat());
        out.push_back(line);
    }
    return out;
}

TEST(HtmlFill, APieceByPieceDocumentShowsWhatTheWholeOneShowsAndAsksForItsPicturesInOrder) {
    // Every cut TopLevelCuts allows, however short the pieces, reads as the whole text.
    const char* const cases[] = {
        "<html><body><div>a</div>\r\n<div>b <b>bold</b></div><div>c</div></body></html>",
        "<html><body><p>a</p><p>b</p><h1>c</h1><p style=\"margin-left:20px\">d</p>\r\n</body></html>",
        "<body><blockquote type=cite><div>a</div><div>b</div></blockquote><blockquote type=cite><div>c</div>"
        "</blockquote></body>",
        "<body><p>x</p><ol><li>a<li>b</ol><div>y</div><ol><li>c<li>d</ol><ul><li>e</ul><p>f</p></body>",
        "<body><p>x</p><table border=1><tr><td>a<td>b</table><div>after</div><div><table><tr><td>c</table></div>"
        "<p>end</p></body>",
        "<body><pre>a\nb</pre><pre>c\nd</pre><hr><p>z</p><center>c</center><div>text<br>more</div></body>",
        "<body bgcolor=white>loose text <div><img src=\"p1.png\"> aa</div><p><img src=\"p2.png\"></p>"
        "<div><span>x</span><img src=\"p1.png\"></div></body>",
        "<body><p>un <b>bo <p>closed by nothing</p><div>d</div></body>",
        "<div>no</div><div>body</div><p>tag</p>",
    };
    for (const char* html : cases) {
        SCOPED_TRACE(html);
        QTextDocument whole;
        whole.setHtml(QString::fromUtf8(html));
        std::vector<QString> pictures = PictureNames(whole, 0);
        for (std::size_t pieceBytes = 1; pieceBytes <= 40; pieceBytes += 3) {
            SCOPED_TRACE(pieceBytes);
            QTextDocument doc;
            std::vector<QString> asked;
            const auto text = std::make_shared<const std::string>(html);
            auto fill = MakeHtmlFill(
                doc, text, [&](const std::vector<QString>& names) { asked.insert(asked.end(), names.begin(), names.end()); },
                TopLevelCuts(*text, pieceBytes));
            while (fill->Step()) {
            }
            EXPECT_EQ(Shown(doc), Shown(whole));
            EXPECT_EQ(asked, pictures);
        }
    }
}

TEST(HtmlFill, OnlyParagraphsLongerThanALayoutTakesAtOnceAreCut) {
    const std::string words = [] {
        std::string w;
        for (int i = 0; i < 12000; ++i) w += "word" + std::to_string(i) + " ";
        return w;
    }();
    const auto html = std::make_shared<const std::string>("<p>short</p><p>" + words + "</p><p>" +
                                                          words.substr(0, 60000) + "</p>");
    QTextDocument doc;
    auto fill = MakeHtmlFill(doc, html, nullptr);
    EXPECT_FALSE(fill->Step());
    QTextDocument whole;
    whole.setHtml(QString::fromStdString(*html));
    // The long paragraph shows in blocks of about 4,096 characters, the others as read.
    EXPECT_EQ(doc.toPlainText().remove(QChar::ParagraphSeparator).remove('\n'),
              whole.toPlainText().remove(QChar::ParagraphSeparator).remove('\n'));
    EXPECT_EQ(doc.firstBlock().text(), "short");
    EXPECT_LE(doc.firstBlock().next().length(), 8193);
    EXPECT_EQ(doc.lastBlock().text(), whole.lastBlock().text());
    EXPECT_EQ(doc.lastBlock().blockFormat(), whole.lastBlock().blockFormat());
}

}  // namespace
