// Printing into a PDF file instead of on paper, and reading the printed text back, for the
// tests of printing.
#pragma once

#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

#include "viewer/print/printer.h"
#include "viewer/print/printqueue.h"
#include "viewer/print/printprogress.h"
#include "viewer/print/richtextprint.h"

// The text of a PDF, one entry per page.
inline QStringList PdfPages(const QString& pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(p.waitForFinished(120000));
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

inline void SetUpPdf(QPrinter& printer, const QString& file) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
}

// Prints what the window hands over into a PDF file, as the real printer would on paper.
class PdfPrinter : public Printer {
public:
    PdfPrinter(QString file, std::vector<QString>& jobs, PrintProgress* progress = nullptr)
        : file_(std::move(file)), jobs_(jobs), progress_(progress) {}
    void Print(const DocumentSource& document, const QString& headerHtml, const QString& footerHtml,
               const QString& jobName) override {
        jobs_.push_back(jobName);
        QPrinter printer(QPrinter::HighResolution);
        SetUpPdf(printer, file_);
        printer.setDocName(jobName);
        PrintRichText(document(), printer, headerHtml, footerHtml, progress_);
    }

private:
    QString file_;
    std::vector<QString>& jobs_;
    PrintProgress* progress_;
};

// Answers the progress of a print: stops it after stopAfter steps (never when negative)
// and keeps what it was told.
class RecordingProgress : public PrintProgress {
public:
    explicit RecordingProgress(int stopAfter = -1) : stopAfter_(stopAfter) {}
    bool Advance(int page, qint64 done, qint64 total) override {
        steps.push_back({page, done, total});
        return stopAfter_ < 0 || static_cast<int>(steps.size()) < stopAfter_;
    }
    struct Step {
        int page;
        qint64 done, total;
    };
    std::vector<Step> steps;

private:
    int stopAfter_;
};

// A printer's queue that keeps what it is handed: its page is A4 with margins of 15 mm at
// 300 dpi, and the PDF file of each job is copied into folder as job-1.pdf, job-2.pdf, ...
class KeepingQueue : public PrintQueue {
public:
    explicit KeepingQueue(QString folder) : folder_(std::move(folder)) {}
    PrinterSetup DefaultPrinter() override {
        return {"Test printer",
                QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                            QPageLayout::Millimeter),
                300};
    }
    bool Submit(const PrinterSetup&, const QString& pdfFile, const QString& jobName, PrintProgress& progress) override {
        const QString kept = QDir(folder_).filePath(QString("job-%1.pdf").arg(jobs.size() + 1));
        EXPECT_TRUE(QFile::copy(pdfFile, kept));
        jobs.push_back(jobName);
        files.push_back(kept);
        return progress.Sent(1, 1);
    }
    std::vector<QString> jobs;
    std::vector<QString> files;

private:
    QString folder_;
};

// Points the temporary folder of this process (TMPDIR) at folder while it exists, so that a
// test sees every temporary file a print makes.
class ScopedTempFolder {
public:
    explicit ScopedTempFolder(const QString& folder) : old_(qgetenv("TMPDIR")) {
        QDir().mkpath(folder);
        qputenv("TMPDIR", folder.toUtf8());
    }
    ~ScopedTempFolder() { old_.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", old_); }
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

private:
    QByteArray old_;
};

// The files in a folder.
inline QStringList FilesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files); }
