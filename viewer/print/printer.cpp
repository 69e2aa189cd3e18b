#include "viewer/print/printer.h"

#include "viewer/print/printprogress.h"
#include "viewer/print/richtextprint.h"

#include <QPrinter>
#include <QPrinterInfo>

void DefaultPrinter::Print(const DocumentSource& document, const QString& headerHtml, const QString& footerHtml,
                           const QString& jobName) {
    // Without any printer Qt would quietly print into a PDF file nobody sees.
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    if (printers.isEmpty())
        throw EPrintError("Unable to print: no printer is installed.");
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        info = printers.first();
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setDocName(jobName);
    if (!printer.isValid())
        throw EPrintError("Unable to print: the printer \"" + info.printerName().toStdString() +
                          "\" is not available.");
    PrintProgressBox progress(parent_);
    PrintRichText(document(), printer, headerHtml, footerHtml, &progress);
}
