#include "viewer/documentfill.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An HTML text put into a document piece by piece, the pieces cut very short so that a cut
// falls at every kind of place; the pictures asked for are kept.
struct Filled {
    QString text;
    std::vector<std::string> pictures;
};

Filled FillInPieces(const std::string& html, std::size_t pieceBytes, bool joinBlocks) {
    QTextDocument doc;
    Filled out;
    auto fill = MakeHtmlFill(
        doc, std::make_shared<const std::string>(html),
        [&](const std::vector<QString>& names) {
            for (const QString& name : names) out.pictures.push_back(name.toStdString());
        },
        joinBlocks, pieceBytes);
    while (fill->Step()) {
    }
    out.text = doc.toPlainText();
    return out;
}

// The words of a text, in order: what is left of it when white space and line breaks are
// not looked at, but two words run together are.
std::vector<std::string> Words(const QString& text) {
    QString s = text;
    s.replace(QChar::LineSeparator, QLatin1Char(' ')).replace(QChar::ParagraphSeparator, QLatin1Char(' '));
    std::vector<std::string> words;
    for (const QString& w : s.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        words.push_back(w.toStdString());
    return words;
}

// Whether pieces is words with some words broken in two or more: a cut inside a paragraph
// breaks the line there, but two words never run together and none is lost or doubled.
bool BreaksOnlyWithin(const std::vector<std::string>& pieces, const std::vector<std::string>& words) {
    std::size_t p = 0;
    for (const std::string& word : words) {
        std::string joined;
        while (joined.size() < word.size() && p < pieces.size()) joined += pieces[p++];
        if (joined != word) return false;
    }
    return p == pieces.size();
}

QString WithoutWhiteSpace(const QString& text) {
    QString out;
    for (QChar c : text)
        if (!c.isSpace() && c != QChar::LineSeparator && c != QChar::ParagraphSeparator) out += c;
    return out;
}

TEST(HtmlFill, APieceByPieceDocumentHoldsTheWordsAndPicturesOfTheWholeOne) {
    // Every cut of these texts, read piece by piece, gives the words one reading of the
    // whole text gives, and asks for its pictures once each, in order. (A paragraph that is
    // cut breaks its line there, also inside a word; a table or list that is cut becomes two.)
    const char* const cases[] = {
        "<html><body><p>one &amp; two &lt;three&gt; caf\xC3\xA9 \xE2\x82\xAC end</p></body></html>",
        "<p>a<!-- <p>hid</p> -->b</p><p>c</p><script>x = '<p>no</p>';</script><p>y</p><style>p{}</style><p>z</p>",
        "<p><a title=\"a>b\" href='x>y'>lnk</a> aft</p><p>mor</p>",
        "<p>un <b>bo <i>it<p>nxt par<p>thd",
        "<ul><li>one<li>two<ul><li>2a<li>2b</ul><li>thr</ul><ol><li>x<li>y</ol>",
        "<pre>ln 1\nln 2\n  ind\n\naft</pre><p>end</p>",
        "<P>UP</P><DIV>DIV<BR>BR</DIV><TABLE><TR><TD>T</TD></TR></TABLE>",
        "pre <html><body><p>ins</p></body></html> aft",
        "<body>a<br>b<br>c<br>d<br>e<br>f<br>g</body>",
        // Pictures that follow a paragraph, list or table go on with it, as in the whole text.
        "<body><p>aa</p><img src=\"p1.png\"><p>bb</p><img src=\"p2.png\"><img src=\"p1.png\">cc</body>",
        "<body><ul><li>aa</li></ul><a href=\"x\"><img src=\"p1.png\"></a><table><tr><td>bb</td></tr></table>"
        "<img src=\"p2.png\"> cc</body>",
        // Elements around paragraphs, closed right after one: what follows is a new line.
        "<body><span><ul><li>aa</li></ul></span>bb <font color=red><p>cc</p></font>dd <a href=x><div>ee</div>"
        "</a>\r\n ff</body>",
        "<body><table><tr><td>aa<td>bb<tr><td><table><tr><td>cc</td></tr></table><td>dd</table>ee</body>",
        "<body><dl><dt>aa<dd>bb</dl><h1>cc</h1><blockquote>dd<p>ee</p></blockquote><hr><p>ff</p></body>",
    };
    for (const char* html : cases) {
        SCOPED_TRACE(html);
        QTextDocument whole;
        whole.setHtml(QString::fromUtf8(html));
        const std::vector<std::string> words = Words(whole.toPlainText());
        std::vector<std::string> pictures;
        for (const QString& name : PictureNames(whole, 0)) pictures.push_back(name.toStdString());
        for (std::size_t pieceBytes = 8; pieceBytes <= 48; ++pieceBytes) {
            SCOPED_TRACE(pieceBytes);
            const Filled filled = FillInPieces(html, pieceBytes, pieceBytes % 2);
            EXPECT_TRUE(BreaksOnlyWithin(Words(filled.text), words)) << filled.text.toStdString();
            EXPECT_EQ(filled.pictures, pictures);
        }
    }
}

TEST(HtmlFill, AParagraphRightAfterACutKeepsTheSpaceAboveIt) {
    // Cuts inside the paragraph before it, and right before the picture that ends it.
    for (const std::string html :
         {"<body><p>aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp<img src=\"a.png\"></p><p>next</p></body>",
          "<body>aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp <img src=\"a.png\"><p>next</p></body>"}) {
        SCOPED_TRACE(html);
        QTextDocument whole;
        whole.setHtml(QString::fromStdString(html));
        const QTextBlock expected = whole.lastBlock();
        ASSERT_EQ(expected.text(), "next");
        for (std::size_t pieceBytes = 4; pieceBytes <= 30; ++pieceBytes) {
            SCOPED_TRACE(pieceBytes);
            QTextDocument doc;
            auto fill = MakeHtmlFill(doc, std::make_shared<const std::string>(html), nullptr, false, pieceBytes);
            while (fill->Step()) {
            }
            const QTextBlock next = doc.lastBlock();
            ASSERT_EQ(next.text(), "next");
            EXPECT_EQ(next.blockFormat().topMargin(), expected.blockFormat().topMargin());
            EXPECT_EQ(next.previous().blockFormat().bottomMargin(), expected.previous().blockFormat().bottomMargin());
        }
    }
}

TEST(HtmlFill, AListCutIntoPiecesShowsAsOneList) {
    // Every item keeps its marker and number, and no space opens between two items where
    // the list was cut.
    for (const char* kind : {"ul", "ol"}) {
        std::string html = std::string("<body><p>before</p><") + kind + ">";
        for (int i = 0; i < 300; ++i) html += "<li>item " + std::to_string(i) + (i % 2 ? "</li>" : "\r\n");
        html += std::string("</") + kind + "><p>after</p></body>";
        SCOPED_TRACE(kind);
        QTextDocument whole;
        whole.setHtml(QString::fromStdString(html));
        QTextDocument doc;
        auto fill = MakeHtmlFill(doc, std::make_shared<const std::string>(html), nullptr, false, 200);
        int steps = 1;
        while (fill->Step()) ++steps;
        ASSERT_GT(steps, 10);
        ASSERT_EQ(doc.blockCount(), whole.blockCount());
        for (QTextBlock a = whole.begin(), b = doc.begin(); a.isValid(); a = a.next(), b = b.next()) {
            SCOPED_TRACE(a.text().toStdString());
            EXPECT_EQ(b.text(), a.text());
            ASSERT_EQ(b.textList() != nullptr, a.textList() != nullptr);
            if (a.textList()) EXPECT_EQ(b.textList()->itemText(b).toStdString(), a.textList()->itemText(a).toStdString());
            EXPECT_EQ(b.blockFormat().topMargin(), a.blockFormat().topMargin());
            EXPECT_EQ(b.blockFormat().bottomMargin(), a.blockFormat().bottomMargin());
        }
    }
}

TEST(HtmlFill, ARunOfTextCutAnywhereKeepsEveryCharacterAndEntity) {
    // Runs without white space are cut where they must be; an entity or a character that
    // starts the run right before the cut stays whole.
    std::string tags;
    for (int i = 0; i < 12; ++i) tags += "<i>" + std::string(i % 4, 'y') + "</i>";
    const std::string runs[] = {
        "&amp;&#233;&#x20AC;&eacute;&nbsp;&copy;&quot;&amp;&amp;&amp;&amp;&amp;&amp;",
        "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE7\xAC\xA6\xE4\xB8\xB2\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE7\xAC\xA6",
    };
    for (const std::string& run : runs) {
        const std::string html = "<body><p>" + tags + run + run + run + "</p></body>";
        SCOPED_TRACE(html);
        QTextDocument whole;
        whole.setHtml(QString::fromStdString(html));
        for (std::size_t pieceBytes = 1; pieceBytes <= 40; ++pieceBytes) {
            SCOPED_TRACE(pieceBytes);
            EXPECT_EQ(WithoutWhiteSpace(FillInPieces(html, pieceBytes, false).text).toStdString(),
                      WithoutWhiteSpace(whole.toPlainText()).toStdString());
        }
    }
}

}  // namespace
