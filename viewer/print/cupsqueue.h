// The printers of the CUPS print system: those Qt lists, with jobs handed to the scheduler
// through libcups (which follows CUPS_SERVER and the user's lpoptions, as lp does).
#pragma once

#include "viewer/print/printqueue.h"

class CupsQueue : public PrintQueue {
public:
    PrinterSetup DefaultPrinter() override;
    // The file goes to the scheduler a piece at a time, so the window keeps answering and
    // Cancel stays live; the job prints only once the whole file is in.
    bool Submit(const PrinterSetup& printer, const QString& pdfFile, const QString& jobName,
                PrintProgress& progress) override;
};
