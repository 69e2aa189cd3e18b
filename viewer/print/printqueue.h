// A printer's queue: the page a print is laid out for, and where the finished print goes.
#pragma once

#include <QPageLayout>
#include <QString>

class PrintProgress;

struct PrinterSetup {
    QString printer;     // the queue's name (for CUPS "name" or "name/instance")
    QPageLayout layout;  // its default page: size, orientation and margins
    int resolution = 0;  // dots per inch
};

class PrintQueue {
public:
    virtual ~PrintQueue() = default;
    // The default printer, or the first one when none is the default. Raises EPrintError
    // when no printer is installed or the printer cannot be used.
    virtual PrinterSetup DefaultPrinter() = 0;
    // Hands the finished print, a PDF file, to the printer as the job jobName, telling
    // progress of each piece sent. Returns false when the user stopped it meanwhile: the
    // job is then removed before any of it prints. Raises EPrintError when the printer's
    // queue refuses the job.
    virtual bool Submit(const PrinterSetup& printer, const QString& pdfFile, const QString& jobName,
                        PrintProgress& progress) = 0;
};
