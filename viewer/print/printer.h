// Where the window's print goes: the default printer, or a substitute in tests.
#pragma once

#include <QString>

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>

#include "viewer/print/printerror.h"
#include "viewer/print/printqueue.h"

class QTextDocument;
class QWidget;

// The document to print. A long body may still be loading when the print begins: Ready()
// says whether the whole document is there, and may set its loading going; calling the
// source gives the whole document, finishing at once whatever is left of its loading.
class DocumentSource {
public:
    template <typename Document>
        requires(std::invocable<Document&> && !std::same_as<std::remove_cvref_t<Document>, DocumentSource>)
    DocumentSource(Document document, std::function<bool()> ready = {})
        : document_(std::move(document)), ready_(std::move(ready)) {}

    const QTextDocument& operator()() const { return document_(); }
    bool Ready() const { return !ready_ || ready_(); }

private:
    std::function<const QTextDocument&()> document_;
    std::function<bool()> ready_;
};

class Printer {
public:
    virtual ~Printer() = default;
    // Prints at once, without a dialog, as the job jobName; returns when the whole document
    // has been handed over or the user stopped the print. Raises EPrintError on failure.
    virtual void Print(const DocumentSource& document, const QString& headerHtml, const QString& footerHtml,
                       const QString& jobName) = 0;
};

// The system's default printer (of queue, CUPS unless a test gives another). The print is
// laid out for the printer's page and resolution into a temporary PDF file, with a progress
// box over parent, and handed to the printer's queue only once it is complete: a print
// stopped with Cancel sends nothing, and its file is deleted. The box shows, and the window
// keeps answering, while the print waits for a body that is still loading. Without any
// printer it raises EPrintError before asking for the document.
class DefaultPrinter : public Printer {
public:
    explicit DefaultPrinter(QWidget* parent, std::unique_ptr<PrintQueue> queue = nullptr);
    ~DefaultPrinter() override;
    void Print(const DocumentSource& document, const QString& headerHtml, const QString& footerHtml,
               const QString& jobName) override;

private:
    QWidget* parent_;
    std::unique_ptr<PrintQueue> queue_;
};
