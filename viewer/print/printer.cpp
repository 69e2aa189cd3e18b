#include "viewer/print/printer.h"

#include "viewer/print/cupsqueue.h"
#include "viewer/print/printprogress.h"
#include "viewer/print/richtextprint.h"

#include <QDir>
#include <QPrinter>
#include <QTemporaryFile>

DefaultPrinter::DefaultPrinter(QWidget* parent, std::unique_ptr<PrintQueue> queue)
    : parent_(parent), queue_(queue ? std::move(queue) : std::make_unique<CupsQueue>()) {}

DefaultPrinter::~DefaultPrinter() = default;

void DefaultPrinter::Print(const DocumentSource& document, const QString& headerHtml, const QString& footerHtml,
                           const QString& jobName) {
    const PrinterSetup setup = queue_->DefaultPrinter();
    PrintProgressBox progress(parent_);
    if (!progress.WaitFor([&] { return document.Ready(); })) return;

    // Qt's print engine for CUPS cannot take back the pages it has been given, so the print
    // goes into a file of its own first; the file goes when this returns, sent or not.
    QTemporaryFile pdf(QDir(QDir::tempPath()).filePath(QStringLiteral("cwm-print-XXXXXX.pdf")));
    if (!pdf.open())
        throw EPrintError("Unable to print: no temporary file could be made (" + pdf.errorString().toStdString() + ").");
    pdf.close();
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf.fileName());
        if (setup.resolution > 0) printer.setResolution(setup.resolution);
        printer.setPageLayout(setup.layout);
        printer.setDocName(jobName);
        if (!PrintRichText(document(), printer, headerHtml, footerHtml, &progress)) return;
    }
    queue_->Submit(setup, pdf.fileName(), jobName, progress);
}
