/*
 * Tests the rich-text print against real PDFs, read back as page texts and, through pdftoppm, as
 * images. PrintRichText must put the header on the first page only and a numbered footer on every
 * page, and must leave the source document unchanged. Printing in steps of a set number of
 * characters must give exactly the pages that one layout of the whole gives, across tables cut
 * between rows, long cells and spanning cells. DefaultPrinter and PrintProgressBox are tested for
 * the box, cancelling, waiting for a body still loading, and failing without a printer, mostly
 * with a KeepingQueue whose jobs and files are read afterwards. The Print-button tests drive a
 * loaded mail window and read the PDF its printer writes.
 */
#include "viewer/print/richtextprint.h"

#include "viewer/print/printer.h"
#include "viewer/print/printprogress.h"
#include "viewer/bodydisplay/richtextview.h"

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QDir>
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
#include <QProgressDialog>
#include <QPushButton>
#include <QPrinterInfo>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

#include "emailview_test_support.h"
#include "print_test_support.h"

namespace {

// Uses a <pagenr/> tag, which the print must replace with the page number, since each page has to
// end with "Page N".
const QString kFooter =
    R"(<hr><div align=right><font face="verdana">Page <pagenr/></font></div>)";
// A title line and a one-row table; the tests expect this text on page 1 and nowhere else.
const QString kHeader =
    R"(<div style="font-size:14pt;"><strong>Report Heading</strong></div><table><tr><td>Key:</td><td>Value</td></tr></table><hr>)";

// Makes a document of count rows with three-digit numbers (Row 001, Row 002, ...). The font is set
// explicitly, so the layout does not follow the application's default font.
std::unique_ptr<QTextDocument> Rows(int count) {
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(QFont("DejaVu Sans", 12));
    QString html = "<html><body>";
    for (int i = 1; i <= count; ++i)
        html += QString("<p>Row %1 of the body</p>").arg(i, 3, 10, QChar('0'));
    doc->setHtml(html + "</body></html>");
    return doc;
}

// Prints doc into a high-resolution PDF at file and returns the text of each page, one entry per
// page.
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
    // Returning an empty variant for every resource stops the document from loading a picture by
    // its file path. Only images added with addResource can then appear.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

}  // namespace

TEST(PrintRichText, HeaderOnFirstPageOnlyAndNumberedFooterOnEveryPage) {
    QTemporaryDir dir;
    auto doc = Rows(120);
    // Taken before the print, so any change the print makes to the document shows at the end.
    const QString before = doc->toHtml();
    const QStringList pages = PrintToPdf(*doc, dir.filePath("out.pdf"));
    // 120 rows at 12 points need at least three pages, so a first, a middle and a last page are
    // all checked.
    ASSERT_GE(pages.size(), 3);

    EXPECT_TRUE(pages[0].contains("Report Heading"));
    EXPECT_TRUE(pages[0].contains(QRegularExpression("Key:\\s+Value")));
    // The header must come before the body on page 1.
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
    // Each row must come after the previous one. Searching again from at + 1 finds a second copy,
    // such as a row printed twice across a page break.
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
    // A second print must carry nothing over from the first; for example, the header must still
    // appear only once across all pages.
    const QStringList second = PrintToPdf(*doc, dir.filePath("2.pdf"));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.join("").count("Report Heading"), 1);
}

TEST(PrintRichText, ShortDocumentPrintsOnePageWithHeaderAndFooter) {
    QTemporaryDir dir;
    // An empty document still gives one page with header and footer.
    QTextDocument empty;
    empty.setDefaultFont(QFont("DejaVu Sans", 12));
    const QStringList pages = PrintToPdf(empty, dir.filePath("e.pdf"));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains("Report Heading"));
    EXPECT_TRUE(pages[0].contains("Page 1"));
}

TEST(PrintRichText, PrintsPicturesFromTheDocumentsResourcesAndNoLocalFiles) {
    QTemporaryDir dir;
    // A blue picture saved on disk and referenced only by its file path; any blue in the output
    // would mean the print read a local file.
    QImage secret(50, 50, QImage::Format_RGB32);
    secret.fill(Qt::blue);
    const QString secretFile = dir.filePath("secret.png");
    ASSERT_TRUE(secret.save(secretFile));

    AnswersNothing doc;
    doc.setDefaultFont(QFont("DejaVu Sans", 12));
    QImage red(200, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The red picture is reachable only through the document's own resources, by its cid: URL.
    doc.addResource(QTextDocument::ImageResource, QUrl("cid:pic"), red);
    doc.setHtml("<p>before</p><img src=\"cid:pic\"><p>between</p><img src=\"" + secretFile +
                "\"><p>after</p>");
    QPrinter printer(QPrinter::HighResolution);
    SetUpPdf(printer, dir.filePath("p.pdf"));
    PrintRichText(doc, printer, kHeader, kFooter);

    // Render the page and look for the colours of both pictures.
    QProcess p;
    // Renders the single page at a low 30 dpi, which keeps the pixel scan below short.
    p.start("pdftoppm", {"-png", "-r", "30", "-singlefile", dir.filePath("p.pdf"), dir.filePath("p")});
    ASSERT_TRUE(p.waitForFinished(30000));
    QImage page(dir.filePath("p.png"));
    ASSERT_FALSE(page.isNull());
    bool sawRed = false, sawBlue = false;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // The thresholds accept only near-pure colours, so black text and grey lines count as
            // neither.
            sawRed |= c.red() > 200 && c.green() < 60 && c.blue() < 60;
            sawBlue |= c.blue() > 200 && c.red() < 60 && c.green() < 60;
        }
    EXPECT_TRUE(sawRed);
    EXPECT_FALSE(sawBlue);
}

namespace {

// Renders every page of a PDF at dpi, in order.
std::vector<QImage> PdfImages(const QString& pdf, int dpi) {
    QTemporaryDir dir;
    QProcess p;
    p.start("pdftoppm", {"-png", "-r", QString::number(dpi), pdf, dir.filePath("page")});
    EXPECT_TRUE(p.waitForFinished(120000));
    std::vector<QImage> pages;
    // Pages are read in name order and converted to one pixel format, so images from two PDFs
    // compare equal with ==.
    for (const QString& name : QDir(dir.path()).entryList({"page*.png"}, QDir::Files, QDir::Name))
        pages.push_back(QImage(dir.filePath(name)).convertToFormat(QImage::Format_RGB32));
    return pages;
}

// The box around the pixels of one strong colour (red, green or blue) on a page.
QRect ColourBox(const QImage& page, int channel) {
    QRect box;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            const int v[3] = {c.red(), c.green(), c.blue()};
            // A pixel counts when its own channel is above 150 and the other two are below 90. For
            // channel 2, (2+1)%3 = 0 and (2+2)%3 = 1 select red and green.
            if (v[channel] > 150 && v[(channel + 1) % 3] < 90 && v[(channel + 2) % 3] < 90)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// A body of the shapes that a layout in steps must join without a seam: a centred red heading
// first, paragraphs with margins of their own, a right-aligned blue paragraph, a numbered
// list of many items, a bullet list, a table, a <pre> log and a paragraph many steps long.
std::unique_ptr<QTextDocument> MixedBody() {
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(QFont("DejaVu Sans", 12));
    QString html = "<html><body><h1 align=center style='color:#e00000'>Centred heading</h1>";
    for (int i = 1; i <= 12; ++i)
        html += QString("<p style='margin-top:%1px'>Paragraph %2 with some words in it.</p>").arg(i * 3).arg(i);
    html += "<p align=right style='color:#0000e0'>Right-aligned paragraph</p><ol>";
    for (int i = 1; i <= 30; ++i) html += QString("<li>Numbered item %1</li>").arg(i);
    html += "</ol><ul>";
    for (int i = 1; i <= 20; ++i) html += QString("<li>Bullet %1</li>").arg(i);
    html += "</ul><table border=1>";
    for (int i = 1; i <= 15; ++i) html += QString("<tr><td>cell %1</td><td>second column</td></tr>").arg(i);
    html += "</table><pre>";
    for (int i = 1; i <= 40; ++i) html += QString("log line %1 of a pasted log\n").arg(i);
    html += "</pre><p>";
    // 600 "word " runs make 3000 characters, far more than a 300-character step, so this paragraph
    // must be cut inside.
    for (int i = 1; i <= 600; ++i) html += "word ";
    html += "end</p><h2 align=center>Closing heading</h2></body></html>";
    doc->setHtml(html);
    return doc;
}

// Prints doc in steps of step characters. When asked, it reports whether the print ran to the end;
// it is false when progress stopped it.
void PrintPdf(const QTextDocument& doc, const QString& file, int step, PrintProgress* progress = nullptr,
              bool* printed = nullptr) {
    QPrinter printer(QPrinter::HighResolution);
    SetUpPdf(printer, file);
    const bool done = PrintRichText(doc, printer, kHeader, kFooter, progress, step);
    if (printed) *printed = done;
}

}  // namespace

TEST(PrintRichText, PrintsInStepsExactlyWhatOneLayoutOfTheWholeGives) {
    QTemporaryDir dir;
    auto doc = MixedBody();
    // 1 << 28 characters is more than this document holds, so this print is laid out in one step
    // and serves as the reference.
    PrintPdf(*doc, dir.filePath("whole.pdf"), 1 << 28);
    PrintPdf(*doc, dir.filePath("steps.pdf"), 300);  // cuts in lists, the log and the long paragraph
    const auto whole = PdfImages(dir.filePath("whole.pdf"), 40);
    const auto steps = PdfImages(dir.filePath("steps.pdf"), 40);
    ASSERT_GE(whole.size(), 3u);
    // Pages are compared as rendered pixels, so a shift of a single line fails the page it falls
    // on.
    ASSERT_EQ(whole.size(), steps.size());
    for (size_t i = 0; i < whole.size(); ++i) EXPECT_TRUE(whole[i] == steps[i]) << "page " << i + 1;
    const QString text = PdfPages(dir.filePath("steps.pdf")).join('\n');
    // The last list item keeps its number, so the list kept counting across the cuts.
    EXPECT_TRUE(text.contains("30. Numbered item 30"));
    EXPECT_TRUE(text.contains("log line 40 of a pasted log"));
}

TEST(PrintRichText, PrintsALongTableInStepsOfWholeRows) {
    QTemporaryDir dir;
    QTextDocument doc;
    doc.setDefaultFont(QFont("DejaVu Sans", 12));
    QString html = "<p>Before the table</p><table border=1 width=100%>";
    for (int i = 1; i <= 150; ++i)
        html += QString("<tr><td>Row %1</td><td>%2</td></tr>").arg(i, 3, 10, QChar('0')).arg(i % 7 ? "short" : "a longer cell<br>of two lines");
    doc.setHtml(html + "</table><p>After the table</p>");
    PrintPdf(doc, dir.filePath("whole.pdf"), 1 << 28);
    PrintPdf(doc, dir.filePath("steps.pdf"), 300);
    const QStringList whole = PdfPages(dir.filePath("whole.pdf"));
    const QStringList steps = PdfPages(dir.filePath("steps.pdf"));
    EXPECT_EQ(whole.size(), steps.size());
    const QString all = steps.join('\n');
    int last = all.indexOf("Before the table");
    for (int i = 1; i <= 150; ++i) {
        // The row number followed by its second cell shows the row printed whole. Matches must
        // move forward, so no row is lost or out of order.
        const QRegularExpression row(QString("Row %1\\s+(short|a longer cell)").arg(i, 3, 10, QChar('0')));
        const auto match = row.match(all);
        ASSERT_TRUE(match.hasMatch()) << i;
        EXPECT_GT(match.capturedStart(), last) << i;
        last = match.capturedStart();
    }
    EXPECT_GT(all.indexOf("After the table"), last);
}

namespace {

// The non-empty lines of a print without the footers, each with its runs of blanks made one.
// A line cut off at the foot of a page is drawn again on the next page (its text is in the
// PDF twice): it counts once.
QStringList BodyLines(const QString& pdf) {
    QStringList lines;
    for (const QString& page : PdfPages(pdf)) {
        const qsizetype pageStart = lines.size();
        for (const QString& line : page.split('\n')) {
            const QString simple = line.simplified();
            if (simple.isEmpty() || simple.startsWith("Page ")) continue;
            // Only the first line kept on a page is compared with the last line kept so far, so a
            // line repeated within a page is still kept twice.
            if (lines.size() == pageStart && pageStart > 0 && lines.last() == simple) continue;
            lines << simple;
        }
    }
    return lines;
}

// The most characters of the body that one step laid out.
qint64 LongestStep(const RecordingProgress& progress) {
    // Each step records the total characters done so far, so the difference from the previous step
    // is that step's size. For example, done values of 300, 650 and 900 give steps of 300, 350 and
    // 250, and a result of 350.
    qint64 longest = 0, before = 0;
    for (const auto& step : progress.steps) {
        longest = std::max(longest, step.done - before);
        before = step.done;
    }
    return longest;
}

}  // namespace

TEST(PrintRichText, ALongTableCellPrintsInStepsAsText) {
    // One row whose second cell holds paragraphs and a long run of lines: no cut between
    // rows can make its steps short, so its cells print one after another as text.
    QTemporaryDir dir;
    QTextDocument doc;
    doc.setDefaultFont(QFont("DejaVu Sans", 10));
    QString html = "<p>Before the table</p><table border=1 width=100%><tr><td>Label</td><td>";
    for (int i = 1; i <= 40; ++i) html += QString("<p>Cell paragraph %1</p>").arg(i, 3, 10, QChar('0'));
    html += "<p>";
    for (int i = 1; i <= 300; ++i) html += QString("Cell line %1<br>").arg(i, 3, 10, QChar('0'));
    html += "</p></td></tr><tr><td>next</td><td>row</td></tr></table><p>After the table</p>";
    doc.setHtml(html);
    RecordingProgress progress;
    bool printed = false;
    PrintPdf(doc, dir.filePath("steps.pdf"), 300, &progress, &printed);
    EXPECT_TRUE(printed);
    // The single row holds thousands of characters, so a step that laid out the whole row at once
    // would break the bound of three step sizes.
    EXPECT_LE(LongestStep(progress), 3 * 300);

    const QStringList lines = BodyLines(dir.filePath("steps.pdf"));
    // The label cell comes first, then the second cell's paragraphs and lines, then the next row,
    // whose two cells share one line.
    QStringList expected = {"Before the table", "Label"};
    for (int i = 1; i <= 40; ++i) expected << QString("Cell paragraph %1").arg(i, 3, 10, QChar('0'));
    for (int i = 1; i <= 300; ++i) expected << QString("Cell line %1").arg(i, 3, 10, QChar('0'));
    expected << "next row" << "After the table";
    // In order, each once; the heading of the first page comes before.
    qsizetype at = lines.indexOf("Before the table");
    ASSERT_GE(at, 0);
    for (const QString& line : expected) {
        SCOPED_TRACE(line.toStdString());
        // lines.value gives empty text past the end, so a missing line fails the comparison
        // instead of reading out of range.
        ASSERT_EQ(lines.value(at), line);
        ++at;
    }
    // Nothing may follow "After the table", so no line was printed twice.
    EXPECT_EQ(at, lines.size());
}

TEST(PrintRichText, RowsThatACellSpansStayTogetherAcrossTheCuts) {
    // Cells that span three rows, in the first and in the last column, where cuts between
    // rows fall: the print in steps shows the same lines as one layout of the whole.
    QTemporaryDir dir;
    QTextDocument doc;
    doc.setDefaultFont(QFont("DejaVu Sans", 9));
    QString html = "<table border=1>";
    for (int row = 0; row < 40; ++row) {
        html += "<tr>";
        // Rows 2, 11, 20, ... start a three-row span in the first column, so rows with row % 9 of
        // 3 and 4 leave that cell out. In the same way, rows 6, 15, 24, ... span the last column
        // over rows with row % 9 of 7 and 8.
        if (row % 9 == 2) html += QString("<td rowspan=3>A%1</td>").arg(row, 2, 10, QChar('0'));
        else if (row % 9 != 3 && row % 9 != 4) html += QString("<td>a%1</td>").arg(row, 2, 10, QChar('0'));
        html += QString("<td>middle cell of row %1</td>").arg(row, 2, 10, QChar('0'));
        if (row % 9 == 6) html += QString("<td rowspan=3>Z%1</td>").arg(row, 2, 10, QChar('0'));
        else if (row % 9 != 7 && row % 9 != 8) html += QString("<td>z%1</td>").arg(row, 2, 10, QChar('0'));
        html += "</tr>";
    }
    doc.setHtml(html + "</table><p>After the table</p>");
    PrintPdf(doc, dir.filePath("whole.pdf"), 1 << 28);
    RecordingProgress progress;
    // A 120-character step cuts the table many times; more than four reports show that the cuts
    // happened.
    PrintPdf(doc, dir.filePath("steps.pdf"), 120, &progress);
    ASSERT_GT(progress.steps.size(), 4u);
    const QStringList whole = BodyLines(dir.filePath("whole.pdf"));
    // The whole table fits on one page, so page breaks cannot disturb the comparison. A spanning
    // cell's text sits on the line of its first row.
    ASSERT_EQ(PdfPages(dir.filePath("whole.pdf")).size(), 1);
    EXPECT_TRUE(whole.contains("A02 middle cell of row 02 z02"));
    EXPECT_TRUE(whole.contains("a06 middle cell of row 06 Z06"));
    EXPECT_EQ(BodyLines(dir.filePath("steps.pdf")), whole);
}

TEST(PrintRichText, ACellSpanningEveryRowOfALongTablePrintsItsCellsAsText) {
    QTemporaryDir dir;
    QTextDocument doc;
    doc.setDefaultFont(QFont("DejaVu Sans", 10));
    // One cell spans all 30 rows, so no cut between rows can leave a short step. The rows must
    // then print as text, each cell on its own line.
    QString html = "<table border=1><tr><td rowspan=30>Spanning cell</td><td>cell 00</td></tr>";
    for (int row = 1; row < 30; ++row) html += QString("<tr><td>cell %1</td></tr>").arg(row, 2, 10, QChar('0'));
    doc.setHtml(html + "</table><p>After the table</p>");
    RecordingProgress progress;
    PrintPdf(doc, dir.filePath("steps.pdf"), 60, &progress);
    // The bound is again three step sizes: 180 characters.
    EXPECT_LE(LongestStep(progress), 3 * 60);
    QStringList expected = {"Spanning cell"};
    for (int row = 0; row < 30; ++row) expected << QString("cell %1").arg(row, 2, 10, QChar('0'));
    expected << "After the table";
    QStringList lines = BodyLines(dir.filePath("steps.pdf"));
    // Lines before the spanning cell, such as the page header, are dropped before the comparison.
    lines.erase(lines.begin(), lines.begin() + lines.indexOf("Spanning cell"));
    EXPECT_EQ(lines, expected);
}

TEST(PrintRichText, KeepsTheAlignmentOfTheFirstAndEveryParagraph) {
    QTemporaryDir dir;
    auto doc = MixedBody();
    PrintPdf(*doc, dir.filePath("p.pdf"), kPrintStepCharacters);
    const auto pages = PdfImages(dir.filePath("p.pdf"), 40);
    ASSERT_FALSE(pages.empty());
    const QImage& page = pages[0];
    // Channel 0 finds the red centred heading; channel 2 finds the blue right-aligned paragraph.
    const QRect heading = ColourBox(page, 0);
    ASSERT_FALSE(heading.isEmpty());
    EXPECT_NEAR(heading.center().x(), page.width() / 2.0, 3);  // the margins are equal
    const QRect right = ColourBox(page, 2);
    ASSERT_FALSE(right.isEmpty());
    // The blue text must start right of the page's middle and end within the last 15% of its
    // width.
    EXPECT_GT(right.left(), page.width() / 2);
    EXPECT_GT(right.right(), page.width() * 0.85);
}

TEST(PrintRichText, ReportsProgressAndStopsWhenAsked) {
    QTemporaryDir dir;
    auto doc = Rows(120);
    RecordingProgress all;
    bool printed = false;
    PrintPdf(*doc, dir.filePath("all.pdf"), 500, &all, &printed);
    EXPECT_TRUE(printed);
    const int pages = PdfPages(dir.filePath("all.pdf")).size();
    // 500-character steps over 120 rows give more than three reports. Each report must raise done
    // and never lower the page.
    ASSERT_GT(all.steps.size(), 3u);
    for (size_t i = 1; i < all.steps.size(); ++i) {
        EXPECT_GT(all.steps[i].done, all.steps[i - 1].done);
        EXPECT_GE(all.steps[i].page, all.steps[i - 1].page);
    }
    // The last report has done equal to total and names the PDF's last page.
    EXPECT_EQ(all.steps.back().done, all.steps.back().total);
    EXPECT_EQ(all.steps.back().page, pages);

    // RecordingProgress(2) must stop the print at its second report. The print then returns false
    // after exactly two reports and leaves fewer pages.
    RecordingProgress stop(2);
    PrintPdf(*doc, dir.filePath("stopped.pdf"), 500, &stop, &printed);
    EXPECT_FALSE(printed);
    EXPECT_EQ(stop.steps.size(), 2u);
    EXPECT_LT(PdfPages(dir.filePath("stopped.pdf")).size(), pages);
}

TEST(PrintProgressBox, CancelStopsThePrint) {
    QWidget window;
    PrintProgressBox box(&window);
    EXPECT_TRUE(box.Advance(1, 10, 100));
    // After one Advance the box's dialog is a child of the window and can be found with findChild.
    auto* dialog = window.findChild<QProgressDialog*>();
    ASSERT_NE(dialog, nullptr);
    auto* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    cancel->click();
    // After Cancel, Advance returns false, which stops the print.
    EXPECT_FALSE(box.Advance(2, 20, 100));
}

TEST(DefaultPrinter, WithoutAnyPrinterFailsBeforeAskingForTheDocument) {
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "this machine has a printer; the test would print on it";
    QWidget window;
    DefaultPrinter printer(&window);
    QTextDocument doc;
    bool asked = false;
    // Print takes a function that gives the document. EPrintError must come before that function
    // runs, so no document is built when there is nowhere to print.
    EXPECT_THROW(printer.Print(
                     [&]() -> const QTextDocument& {
                         asked = true;
                         return doc;
                     },
                     kHeader, kFooter, "job"),
                 EPrintError);
    EXPECT_FALSE(asked);
}

namespace {

// The print's progress box over window, or null.
QProgressDialog* Box(QWidget& window) { return window.findChild<QProgressDialog*>(); }

// Calls check every millisecond while it exists (from inside the print, which runs the
// event loop as it goes).
class Watch {
public:
    explicit Watch(std::function<void()> check) {
        // The check is connected to a timer that the Watch owns, so it stops when the Watch goes
        // out of scope.
        QObject::connect(&timer_, &QTimer::timeout, std::move(check));
        timer_.start(1);
    }

private:
    QTimer timer_;
};

}  // namespace

TEST(DefaultPrinter, WaitsForABodyStillLoadingWithItsBoxUpAndPrintsItWhole) {
    QTemporaryDir dir;
    ScopedTempFolder tmp(dir.filePath("tmp"));
    QWidget window;
    window.show();
    auto queue = std::make_unique<KeepingQueue>(dir.path());
    // The reference is taken before the move, because queue is null afterwards.
    KeepingQueue& kept = *queue;
    DefaultPrinter printer(&window, std::move(queue));
    auto doc = Rows(40);
    bool boxBeforeDocument = false, asked = false;
    int ticks = 0;
    Watch watch([&] { ++ticks; });
    QElapsedTimer clock;
    clock.start();
    // DocumentSource pairs the document getter with a readiness check. Here the body counts as
    // ready only once the progress box is visible, so the test can see that the box came up before
    // the document was asked for.
    printer.Print(DocumentSource(
                      [&]() -> const QTextDocument& {
                          asked = true;
                          return *doc;
                      },
                      [&] {
                          // The body comes in once the box is up (or, failing that, after 10 s).
                          boxBeforeDocument = Box(window) && Box(window)->isVisible();
                          return boxBeforeDocument || clock.elapsed() > 10000;
                      }),
                  kHeader, kFooter, "Caseway EMail Message");
    EXPECT_TRUE(boxBeforeDocument);
    EXPECT_GT(ticks, 10);  // the event loop ran while the print waited
    EXPECT_TRUE(asked);
    // Exactly one job, under the title passed to Print.
    ASSERT_EQ(kept.jobs, std::vector<QString>{"Caseway EMail Message"});
    const QStringList pages = PdfPages(kept.files[0]);
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_TRUE(pages[0].contains("Report Heading"));
    EXPECT_TRUE(pages.last().contains("Row 040 of the body"));
    EXPECT_EQ(FilesIn(dir.filePath("tmp")), QStringList());  // the print's own file is gone
}

TEST(DefaultPrinter, CancelWhileTheBodyLoadsPrintsNothing) {
    QTemporaryDir dir;
    ScopedTempFolder tmp(dir.filePath("tmp"));
    QWidget window;
    window.show();
    auto queue = std::make_unique<KeepingQueue>(dir.path());
    KeepingQueue& kept = *queue;
    DefaultPrinter printer(&window, std::move(queue));
    QTextDocument doc;
    bool asked = false;
    // Presses Cancel as soon as the box shows. The readiness check below never returns true, so
    // cancelling is the only way out of the wait.
    Watch cancel([&] {
        if (Box(window) && Box(window)->isVisible()) Box(window)->findChild<QPushButton*>()->click();
    });
    printer.Print(DocumentSource(
                      [&]() -> const QTextDocument& {
                          asked = true;
                          return doc;
                      },
                      [] { return false; }),
                  kHeader, kFooter, "job");
    // The document getter must never have run.
    EXPECT_FALSE(asked);
    EXPECT_TRUE(kept.jobs.empty());
    EXPECT_EQ(FilesIn(dir.filePath("tmp")), QStringList());
}

TEST(DefaultPrinter, CancelHalfwaySendsNothingAndLeavesNoFile) {
    QTemporaryDir dir;
    ScopedTempFolder tmp(dir.filePath("tmp"));
    QWidget window;
    window.show();
    auto queue = std::make_unique<KeepingQueue>(dir.path());
    KeepingQueue& kept = *queue;
    DefaultPrinter printer(&window, std::move(queue));
    auto doc = Rows(6000);  // several steps
    int cancelledAt = -1;
    Watch cancel([&] {
        QProgressDialog* box = Box(window);
        // Unlike the waiting tests, this check does not require the box to be visible, only its
        // value at half the maximum or more.
        if (cancelledAt < 0 && box && box->value() >= box->maximum() / 2) {
            cancelledAt = box->value();
            box->findChild<QPushButton*>()->click();
        }
    });
    printer.Print([&]() -> const QTextDocument& { return *doc; }, kHeader, kFooter, "job");
    ASSERT_GE(cancelledAt, 0);
    // If the box is gone after the print, the recorded value is compared against 1000 instead.
    EXPECT_LT(cancelledAt, Box(window) ? Box(window)->maximum() : 1000);
    EXPECT_TRUE(kept.jobs.empty());
    EXPECT_EQ(FilesIn(dir.filePath("tmp")), QStringList());
}

// ---------------------------------------------------------------- the Print button

namespace {

// Loads a message into a window whose printer writes print.pdf in the struct's own folder and adds
// each job title to jobs. A non-empty bcc is written to the folder as m.bcc before loading.
struct PrintedWindow {
    QTemporaryDir dir;
    std::vector<QString> jobs;
    MessageFolder folder;
    std::unique_ptr<TfrmEmailView> view;

    PrintedWindow(const std::string& message, const std::string& bcc = {}) {
        if (!bcc.empty()) folder.Write("m.bcc", bcc);
        view = LoadedView(folder, message);
        // The window's printer is replaced before any print, so the button writes a PDF instead of
        // using a queue.
        view->SetPrinter(std::make_unique<PdfPrinter>(dir.filePath("print.pdf"), jobs));
    }
    QStringList Print() {
        FindIn<QToolButton>(*view, "BtnPrint")->click();
        // Reads the PDF right after the click, so the click must finish the print before it
        // returns.
        return PdfPages(dir.filePath("print.pdf"));
    }
};

// The captions of the header table as printed on page 1, in order.
QStringList HeaderCaptions(const QString& page) {
    QStringList captions;
    // Captions count only at the start of a line, so a word with a colon inside the body is not
    // taken for a header row.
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
    // Values are escaped, with < and > as entities, so an address in angle brackets prints as text
    // and not as a tag.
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
    // The search uses "Paragraph 1" followed by a newline, so Paragraph 10 to 19 do not match.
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
    // 40 addresses make a To list wider than the label's maximum width, so the screen shows it
    // cut.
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
    // All whitespace is removed from the page and from the list, so however the list wraps, its
    // full text must appear between To: and Cc:.
    flat.remove(QRegularExpression("\\s+"));
    QString list = QString::fromStdString(to);
    list.remove(' ');
    EXPECT_TRUE(flat.contains("To:" + list + "Cc:")) << pages[0].toStdString();
}

TEST(PrintButton, MessageWithoutHtmlBodyPrintsItsTextBodyWhileTheTextPageShows) {
    FakeUi ui;
    PrintedWindow w("From: a@example.com\r\nTo: b@example.com\r\nSubject: plain\r\n\r\n"
                    "First line of the text body.\r\nSecond line.\r\n");
    // Without an HTML body the window opens on the Text page.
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
    // The box comes before the body is built for printing (which takes seconds for a long one).
    EXPECT_TRUE(FindIn<RichTextView>(*view, "wpEdPreview")->WaitingToBuild());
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
    // Blank lines are dropped, so the three body lines must follow one another, with their angle
    // brackets kept as text and not taken as markup.
    QStringList lines;
    for (const QString& line : pages[0].split('\n'))
        if (!line.trimmed().isEmpty()) lines << line.trimmed();
    const qsizetype first = lines.indexOf("Please write to <headdesk@example.com>");
    ASSERT_GE(first, 0) << pages[0].toStdString();
    EXPECT_EQ(lines.value(first + 1), "or to <bodyguard@example.com> for the keys.");
    EXPECT_EQ(lines.value(first + 2), "Third line.");
}

TEST(PrintButton, ATextBodyTheControlHasNotBuiltPrintsWholeWithTheWindowAnswering) {
    // The memo shows the text; the print fills a document of its own from the event loop,
    // and the control is left unbuilt.
    FakeUi ui;
    MessageFolder folder;
    QTemporaryDir dir;
    ScopedTempFolder tmp(dir.filePath("tmp"));
    std::string message = "From: a@example.com\r\nTo: b@example.com\r\nSubject: log\r\n\r\n";
    // 4000 log lines give a body of more than ten pages.
    for (int i = 1; i <= 4000; ++i) message += "line " + std::to_string(i) + " of a log pasted into the message\r\n";
    auto view = LoadedView(folder, message);
    view->show();
    auto* control = FindIn<RichTextView>(*view, "wpEdPreview");
    ASSERT_EQ(view->ActivePage(), "Text");
    ASSERT_TRUE(control->WaitingToBuild());
    auto queue = std::make_unique<KeepingQueue>(dir.path());
    KeepingQueue& kept = *queue;
    // The window's default printing path runs, but the job goes to a KeepingQueue in the test's
    // folder.
    view->SetPrinter(std::make_unique<DefaultPrinter>(view.get(), std::move(queue)));
    int ticks = 0;
    Watch watch([&] { ++ticks; });
    FindIn<QToolButton>(*view, "BtnPrint")->click();
    // More than five timer ticks show that the event loop ran while the print filled its document.
    EXPECT_GT(ticks, 5);
    EXPECT_TRUE(ui.dialogs.boxes.empty());
    // The on-screen control is still unbuilt, so the print used a document of its own.
    EXPECT_TRUE(control->WaitingToBuild());
    ASSERT_EQ(kept.files.size(), 1u);
    const QStringList pages = PdfPages(kept.files[0]);
    ASSERT_GT(pages.size(), 10);
    EXPECT_TRUE(pages[0].contains("line 1 of a log pasted into the message"));
    EXPECT_TRUE(pages.last().contains("line 4000 of a log pasted into the message"));
    EXPECT_EQ(view->ActivePage(), "Text");
    EXPECT_EQ(FilesIn(dir.filePath("tmp")), QStringList());
    view->hide();
}
