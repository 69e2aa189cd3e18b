#include "viewer/richtextprint.h"

#include "viewer/printer.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

const QString kFooter =
    R"(<hr><div align=right><font face="verdana">Page <pagenr/></font></div>)";
const QString kHeader =
    R"(<div style="font-size:14pt;"><strong>Report Heading</strong></div><table><tr><td>Key:</td><td>Value</td></tr></table><hr>)";

// The text of a PDF, one entry per page.
QStringList PdfPages(const QString& pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(p.waitForFinished(30000));
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

void SetUpPdf(QPrinter& printer, const QString& file) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
}

std::unique_ptr<QTextDocument> Rows(int count) {
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(QFont("DejaVu Sans", 12));
    QString html = "<html><body>";
    for (int i = 1; i <= count; ++i)
        html += QString("<p>Row %1 of the body</p>").arg(i, 3, 10, QChar('0'));
    doc->setHtml(html + "</body></html>");
    return doc;
}

QStringList PrintToPdf(const QTextDocument& doc, const QString& file,
                       const QString& header = kHeader) {
    QPrinter printer(QPrinter::HighResolution);
    SetUpPdf(printer, file);
    PrintRichText(doc, printer, header, kFooter);
    return PdfPages(file);
}

// Like the window's view: answers no resource itself, so nothing but what it
// holds can reach the print.
class AnswersNothing : public QTextDocument {
protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

}  // namespace

TEST(PrintRichText, HeaderOnFirstPageOnlyAndNumberedFooterOnEveryPage) {
    QTemporaryDir dir;
    auto doc = Rows(120);
    const QString before = doc->toHtml();
    const QStringList pages = PrintToPdf(*doc, dir.filePath("out.pdf"));
    ASSERT_GE(pages.size(), 3);

    EXPECT_TRUE(pages[0].contains("Report Heading"));
    EXPECT_TRUE(pages[0].contains(QRegularExpression("Key:\\s+Value")));
    EXPECT_LT(pages[0].indexOf("Report Heading"), pages[0].indexOf("Row 001"));
    for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        if (i > 0) {
            EXPECT_FALSE(pages[i].contains("Report Heading"));
        }
        // the footer is the last text of the page
        EXPECT_EQ(pages[i].trimmed().split('\n').last().trimmed(), QString("Page %1").arg(i + 1));
    }

    // Every row is printed once and in order, across the page breaks.
    const QString all = pages.join('\n');
    int last = -1;
    for (int i = 1; i <= 120; ++i) {
        const QString row = QString("Row %1 of the body").arg(i, 3, 10, QChar('0'));
        const int at = all.indexOf(row);
        ASSERT_GT(at, last) << row.toStdString();
        EXPECT_EQ(all.indexOf(row, at + 1), -1);
        last = at;
    }
    EXPECT_EQ(doc->toHtml(), before);  // the document on screen is left as it was
}

TEST(PrintRichText, PrintingTwiceGivesTheSameOutput) {
    QTemporaryDir dir;
    auto doc = Rows(70);
    const QStringList first = PrintToPdf(*doc, dir.filePath("1.pdf"));
    const QStringList second = PrintToPdf(*doc, dir.filePath("2.pdf"));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.join("").count("Report Heading"), 1);
}

TEST(PrintRichText, ShortDocumentPrintsOnePageWithHeaderAndFooter) {
    QTemporaryDir dir;
    QTextDocument empty;
    empty.setDefaultFont(QFont("DejaVu Sans", 12));
    const QStringList pages = PrintToPdf(empty, dir.filePath("e.pdf"));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains("Report Heading"));
    EXPECT_TRUE(pages[0].contains("Page 1"));
}

TEST(PrintRichText, PrintsPicturesFromTheDocumentsResourcesAndNoLocalFiles) {
    QTemporaryDir dir;
    QImage secret(50, 50, QImage::Format_RGB32);
    secret.fill(Qt::blue);
    const QString secretFile = dir.filePath("secret.png");
    ASSERT_TRUE(secret.save(secretFile));

    AnswersNothing doc;
    doc.setDefaultFont(QFont("DejaVu Sans", 12));
    QImage red(200, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    doc.addResource(QTextDocument::ImageResource, QUrl("cid:pic"), red);
    doc.setHtml("<p>before</p><img src=\"cid:pic\"><p>between</p><img src=\"" + secretFile +
                "\"><p>after</p>");
    QPrinter printer(QPrinter::HighResolution);
    SetUpPdf(printer, dir.filePath("p.pdf"));
    PrintRichText(doc, printer, kHeader, kFooter);

    // Render the page and look for the colours of both pictures.
    QProcess p;
    p.start("pdftoppm", {"-png", "-r", "30", "-singlefile", dir.filePath("p.pdf"), dir.filePath("p")});
    ASSERT_TRUE(p.waitForFinished(30000));
    QImage page(dir.filePath("p.png"));
    ASSERT_FALSE(page.isNull());
    bool sawRed = false, sawBlue = false;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            sawRed |= c.red() > 200 && c.green() < 60 && c.blue() < 60;
            sawBlue |= c.blue() > 200 && c.red() < 60 && c.green() < 60;
        }
    EXPECT_TRUE(sawRed);
    EXPECT_FALSE(sawBlue);
}
