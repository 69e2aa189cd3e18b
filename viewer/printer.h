// Where the window's print goes: the default printer, or a substitute in tests.
#pragma once

#include <QString>

#include <stdexcept>

class QTextDocument;

class EPrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Printer {
public:
    virtual ~Printer() = default;
    // Prints at once, without a dialog, as the job jobName; returns when the
    // whole document has been handed over. Raises EPrintError on failure.
    virtual void Print(const QTextDocument& document, const QString& headerHtml,
                       const QString& footerHtml, const QString& jobName) = 0;
};

// The system's default printer. Without any printer it raises EPrintError
// rather than letting Qt write a PDF file that nobody asked for.
class DefaultPrinter : public Printer {
public:
    void Print(const QTextDocument& document, const QString& headerHtml, const QString& footerHtml,
               const QString& jobName) override;
};
