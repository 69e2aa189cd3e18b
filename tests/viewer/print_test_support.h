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

#include "viewer/printer.h"
#include "viewer/richtextprint.h"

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
    PdfPrinter(QString file, std::vector<QString>& jobs) : file_(std::move(file)), jobs_(jobs) {}
    void Print(const QTextDocument& document, const QString& headerHtml, const QString& footerHtml,
               const QString& jobName) override {
        jobs_.push_back(jobName);
        QPrinter printer(QPrinter::HighResolution);
        SetUpPdf(printer, file_);
        printer.setDocName(jobName);
        PrintRichText(document, printer, headerHtml, footerHtml);
    }

private:
    QString file_;
    std::vector<QString>& jobs_;
};
