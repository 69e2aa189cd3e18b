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

#include <QLabel>
#include <QPrinterInfo>
#include <QToolButton>

#include <gtest/gtest.h>

#include "emailview_test_support.h"
#include "print_test_support.h"

namespace {

const QString kFooter =
    R"(<hr><div align=right><font face="verdana">Page <pagenr/></font></div>)";
const QString kHeader =
    R"(<div style="font-size:14pt;"><strong>Report Heading</strong></div><table><tr><td>Key:</td><td>Value</td></tr></table><hr>)";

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

// ---------------------------------------------------------------- the Print button

namespace {

struct PrintedWindow {
    QTemporaryDir dir;
    std::vector<QString> jobs;
    MessageFolder folder;
    std::unique_ptr<TfrmEmailView> view;

    PrintedWindow(const std::string& message, const std::string& bcc = {}) {
        if (!bcc.empty()) folder.Write("m.bcc", bcc);
        view = LoadedView(folder, message);
        view->SetPrinter(std::make_unique<PdfPrinter>(dir.filePath("print.pdf"), jobs));
    }
    QStringList Print() {
        FindIn<QToolButton>(*view, "BtnPrint")->click();
        return PdfPages(dir.filePath("print.pdf"));
    }
};

// The captions of the header table as printed on page 1, in order.
QStringList HeaderCaptions(const QString& page) {
    QStringList captions;
    static const QRegularExpression caption("^\\s*(Sent|From|To|Cc|Bcc|Subject):",
                                            QRegularExpression::MultilineOption);
    for (auto it = caption.globalMatch(page); it.hasNext();) captions << it.next().captured(1);
    return captions;
}

std::string HtmlMessage(const std::string& headers, int paragraphs) {
    std::string body = "<html><body>";
    for (int i = 1; i <= paragraphs; ++i) body += "<p>Paragraph " + std::to_string(i) + "</p>";
    return headers + "MIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n" + body + "</body></html>\r\n";
}

}  // namespace

TEST(PrintButton, PrintsFourHeaderRowsOnPageOneAndNumbersEveryPage) {
    FakeUi ui;
    PrintedWindow w(HtmlMessage("From: Ann <ann@example.com>\r\nTo: bob@example.com\r\n"
                                "Subject: Quarterly figures\r\nDate: Tue, 2 Jan 2024 09:30:00 +0000\r\n",
                                150));
    const QString sent = FindIn<QLabel>(*w.view, "lblDateSent")->text();
    EXPECT_EQ(w.view->PrintHeaderHtml(),
              R"(<div style="font-size:14pt;"><strong>Ambervale Caseway E-Mail Message</strong></div>)"
              R"(<table style="font-size:10pt;">)"
              R"(   <tr><td width="15%"><strong>Sent:</strong></td><td>)" + sent + "</td></tr>"
              R"(   <tr><td width="15%"><strong>From:</strong></td><td>Ann &lt;ann@example.com&gt;</td></tr>)"
              R"(   <tr><td width="15%"><strong>To:</strong></td><td>bob@example.com</td></tr>)"
              R"(   <tr><td width="15%"><strong>Subject:</strong></td><td>Quarterly figures</td></tr>)"
              "</table><hr>");

    const QStringList pages = w.Print();
    EXPECT_TRUE(ui.dialogs.boxes.empty());
    EXPECT_EQ(w.jobs, std::vector<QString>{"Caseway EMail Message"});
    ASSERT_GE(pages.size(), 3);
    EXPECT_EQ(HeaderCaptions(pages[0]), (QStringList{"Sent", "From", "To", "Subject"}));
    EXPECT_TRUE(pages[0].contains("Ambervale Caseway E-Mail Message"));
    EXPECT_TRUE(pages[0].contains("Ann <ann@example.com>"));
    EXPECT_LT(pages[0].indexOf("Quarterly figures"), pages[0].indexOf("Paragraph 1\n"));
    for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        if (i > 0) {
            EXPECT_FALSE(pages[i].contains("Ambervale Caseway E-Mail Message"));
            EXPECT_TRUE(HeaderCaptions(pages[i]).isEmpty());
        }
        EXPECT_EQ(pages[i].trimmed().split('\n').last().trimmed(), QString("Page %1").arg(i + 1));
    }
    EXPECT_TRUE(pages.last().contains("Paragraph 150"));

    // Printing again gives the same pages: one header, one footer per page.
    EXPECT_EQ(w.Print(), pages);
}

TEST(PrintButton, LabelTextsPrintAsWrittenWithCcAndBccRowsInPlace) {
    FakeUi ui;
    std::string to;
    for (int i = 0; i < 40; ++i) to += (i ? ", " : "") + std::string("person") + std::to_string(i) + "@example.com";
    PrintedWindow w(HtmlMessage("From: Joe <joe@example.com>\r\nTo: " + to + "\r\nCc: cc@example.com\r\n"
                                "Subject: <b>x</b> & y\r\n",
                                3),
                    "hidden@example.com\r\n");
    ASSERT_EQ(FindIn<QLabel>(*w.view, "lblTo")->width(), TfrmEmailView::kMaxListLabelWidth);  // cut on screen

    const QStringList pages = w.Print();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(HeaderCaptions(pages[0]), (QStringList{"Sent", "From", "To", "Cc", "Bcc", "Subject"}));
    EXPECT_TRUE(pages[0].contains("<b>x</b> & y"));
    EXPECT_TRUE(pages[0].contains("Joe <joe@example.com>"));
    EXPECT_TRUE(pages[0].contains("hidden@example.com"));
    // The whole list, wrapped over several lines but printed in full.
    QString flat = pages[0];
    flat.remove(QRegularExpression("\\s+"));
    QString list = QString::fromStdString(to);
    list.remove(' ');
    EXPECT_TRUE(flat.contains("To:" + list + "Cc:")) << pages[0].toStdString();
}

TEST(PrintButton, MessageWithoutHtmlBodyPrintsItsTextBodyWhileTheTextPageShows) {
    FakeUi ui;
    PrintedWindow w("From: a@example.com\r\nTo: b@example.com\r\nSubject: plain\r\n\r\n"
                    "First line of the text body.\r\nSecond line.\r\n");
    ASSERT_EQ(w.view->ActivePage(), "Text");
    const QStringList pages = w.Print();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_LT(pages[0].indexOf("plain"), pages[0].indexOf("First line of the text body."));
    EXPECT_TRUE(pages[0].contains("Second line."));
}

TEST(PrintButton, WithoutAnyPrinterShowsAnErrorBoxAndTheWindowStaysOpen) {
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "this machine has a printer; the test would print on it";
    FakeUi ui;
    MessageFolder folder;
    auto view = LoadedView(folder, "From: a@example.com\r\nSubject: s\r\n\r\nbody\r\n");
    view->show();
    FindIn<QToolButton>(*view, "BtnPrint")->click();
    ASSERT_EQ(ui.dialogs.boxes.size(), 1u);
    EXPECT_EQ(ui.dialogs.boxes[0].text, "Unable to print: no printer is installed.");
    EXPECT_EQ(ui.dialogs.boxes[0].icon, Dialogs::Icon::Error);
    EXPECT_TRUE(view->isVisible());
    view->hide();
}

TEST(PrintButton, ATextBodyHoldingHtmlPrintsItsCharactersDecodedOnce) {
    // The library has converted the Latin-1 text to UTF-8 already; its own declaration
    // must not make it be decoded a second time ("cafÃ©").
    FakeUi ui;
    PrintedWindow w("From: a@example.com\r\nTo: b@example.com\r\nSubject: menu\r\n"
                    "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\"></head>"
                    "<body><p>Today at the caf\xE9: cr\xE8me br\xFBl\xE9" "e</p></body></html>\r\n");
    ASSERT_EQ(w.view->ActivePage(), "Html");
    const QStringList pages = w.Print();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QString::fromUtf8("Today at the café: crème brûlée"))) << pages[0].toStdString();
}

TEST(PrintButton, PlainTextWithAddressesInAngleBracketsPrintsAsWritten) {
    FakeUi ui;
    PrintedWindow w("From: a@example.com\r\nTo: b@example.com\r\nSubject: contacts\r\n\r\n"
                    "Please write to <headdesk@example.com>\r\n"
                    "or to <bodyguard@example.com> for the keys.\r\n"
                    "Third line.\r\n");
    ASSERT_EQ(w.view->ActivePage(), "Text");
    const QStringList pages = w.Print();
    ASSERT_EQ(pages.size(), 1);
    QStringList lines;
    for (const QString& line : pages[0].split('\n'))
        if (!line.trimmed().isEmpty()) lines << line.trimmed();
    const qsizetype first = lines.indexOf("Please write to <headdesk@example.com>");
    ASSERT_GE(first, 0) << pages[0].toStdString();
    EXPECT_EQ(lines.value(first + 1), "or to <bodyguard@example.com> for the keys.");
    EXPECT_EQ(lines.value(first + 2), "Third line.");
}
