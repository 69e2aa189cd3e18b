// Where the window's print goes: the default printer, or a substitute in tests.
#pragma once

#include <QString>

#include <functional>

#include "viewer/print/printerror.h"

class QTextDocument;
class QWidget;

class Printer {
public:
    // The document to print, asked for only once the printer is known to be there: building
    // a long body takes seconds, and a missing printer must be told at once.
    using DocumentSource = std::function<const QTextDocument&()>;

    virtual ~Printer() = default;
    // Prints at once, without a dialog, as the job jobName; returns when the whole document
    // has been handed over or the user stopped the print. Raises EPrintError on failure.
    virtual void Print(const DocumentSource& document, const QString& headerHtml, const QString& footerHtml,
                       const QString& jobName) = 0;
};

// The system's default printer, with a progress box over parent for a long print. Without
// any printer it raises EPrintError rather than letting Qt write a PDF file that nobody
// asked for.
class DefaultPrinter : public Printer {
public:
    explicit DefaultPrinter(QWidget* parent) : parent_(parent) {}
    void Print(const DocumentSource& document, const QString& headerHtml, const QString& footerHtml,
               const QString& jobName) override;

private:
    QWidget* parent_;
};
