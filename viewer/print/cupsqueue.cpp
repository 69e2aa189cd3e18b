/*
 * Finds a printer and sends a finished PDF file to it through CUPS. DefaultPrinter picks the
 * system default, or else the first installed printer, and returns its name, page layout and
 * resolution. Submit resolves that name, with an optional "/instance" part, to a CUPS destination.
 * It then creates a job on a connection of its own, streams the file in fixed pieces while
 * reporting progress, and finishes the document. Until the document is finished, a guard cancels
 * the job on any way out. Failures become an EPrintError with a readable message.
 */
#include "viewer/print/cupsqueue.h"

#include "viewer/print/printerror.h"
#include "viewer/print/printprogress.h"

#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>

#include <cups/cups.h>

#include <memory>
#include <string>

namespace {

// Pieces of this size keep each write short even over a slow link to the scheduler.
constexpr qint64 kPieceBytes = 64 * 1024;

struct DestFree {
    // Frees the one destination that cupsGetNamedDest returns.
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};

// The job options of the destination (its instance's and the user's lpoptions), as lp
// hands them on.
class Options {
public:
    // cupsAddOption copies each name and value, so this array stays valid on its own, and count_
    // follows its length.
    explicit Options(const cups_dest_t& dest) {
        for (int i = 0; i < dest.num_options; ++i)
            count_ = cupsAddOption(dest.options[i].name, dest.options[i].value, count_, &values_);
    }
    ~Options() { cupsFreeOptions(count_, values_); }
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;
    int Count() const { return count_; }
    cups_option_t* Values() const { return values_; }

private:
    int count_ = 0;
    cups_option_t* values_ = nullptr;
};

std::string Quoted(const QString& printer) { return "\"" + printer.toStdString() + "\""; }

EPrintError Unavailable(const QString& printer) {
    return EPrintError("Unable to print: the printer " + Quoted(printer) + " is not available.");
}

EPrintError Refused(const QString& printer) {
    return EPrintError("Unable to print: the printer " + Quoted(printer) + " refused the job (" +
                       std::string(cupsLastErrorString()) + ").");
}

}  // namespace

PrinterSetup CupsQueue::DefaultPrinter() {
    // Without any printer Qt would quietly print into a PDF file nobody sees.
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    if (printers.isEmpty()) throw EPrintError("Unable to print: no printer is installed.");
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // With no default set, the first installed printer is used.
    if (info.isNull()) info = printers.first();
    QPrinter printer(info, QPrinter::HighResolution);
    if (!printer.isValid()) throw Unavailable(info.printerName());
    return {info.printerName(), printer.pageLayout(), printer.resolution()};
}

bool CupsQueue::Submit(const PrinterSetup& printer, const QString& pdfFile, const QString& jobName,
                       PrintProgress& progress) {
    QFile file(pdfFile);
    if (!file.open(QIODevice::ReadOnly))
        throw EPrintError("Unable to print: the print could not be read back (" + file.errorString().toStdString() + ").");
    // "office/duplex" splits into destination "office" and instance "duplex". Without a slash the
    // instance is empty and is passed as null.
    const QByteArray name = printer.printer.section(QLatin1Char('/'), 0, 0).toUtf8();
    const QByteArray instance = printer.printer.section(QLatin1Char('/'), 1).toUtf8();
    const std::unique_ptr<cups_dest_t, DestFree> dest(
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), instance.isEmpty() ? nullptr : instance.constData()));
    if (!dest) throw Unavailable(printer.printer);
    const Options options(*dest);
    const QByteArray title = jobName.toUtf8();

    // A connection of the job's own, so that a stopped job can be dropped halfway through.
    std::unique_ptr<http_t, HttpClose> http(
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr));
    if (!http) throw Unavailable(printer.printer);
    const int job = cupsCreateJob(http.get(), dest->name, title.constData(), options.Count(), options.Values());
    if (job == 0) throw Refused(printer.printer);
    // The job prints only once its document is complete; until then it is removed again on
    // any way out, whatever reached it.
    struct Removal {
        std::unique_ptr<http_t, HttpClose>& http;
        const char* printer;
        int job;
        bool keep = false;
        ~Removal() {
            if (keep) return;
            // The job's own connection is closed first, since a document may be half sent on it.
            // The cancel goes over the default connection, and its last argument purges the job.
            http.reset();
            cupsCancelJob2(CUPS_HTTP_DEFAULT, printer, job, 1);
        }
    } removal{http, dest->name, job};

    // The final 1 marks this as the job's last document.
    if (cupsStartDocument(http.get(), dest->name, job, title.constData(), CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE)
        throw Refused(printer.printer);
    const qint64 total = file.size();
    qint64 sent = 0;
    QByteArray piece(kPieceBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(piece.data(), piece.size());
        if (read < 0)
            throw EPrintError("Unable to print: the print could not be read back (" + file.errorString().toStdString() + ").");
        if (read == 0) break;
        if (cupsWriteRequestData(http.get(), piece.constData(), static_cast<size_t>(read)) != HTTP_STATUS_CONTINUE)
            throw Refused(printer.printer);
        sent += read;
        // The progress object may stop the job. Returning here leaves keep false, so the guard
        // cancels the job.
        if (!progress.Sent(sent, total)) return false;
    }
    // Statuses from the redirection range upward are failures.
    if (cupsFinishDocument(http.get(), dest->name) >= IPP_STATUS_REDIRECTION_OTHER_SITE) throw Refused(printer.printer);
    // Only a fully sent and accepted document keeps the job.
    removal.keep = true;
    return true;
}
