// Printing into a PDF file instead of on paper, and reading the printed text back, for the
// tests of printing.
#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

#include "viewer/print/printer.h"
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
