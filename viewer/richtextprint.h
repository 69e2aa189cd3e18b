// Printing a rich-text document page by page with a header on the first page
// and a footer on every page.
#pragma once

#include <QString>

class QPrinter;
class QTextDocument;

// The footer's page-number field; each printed page gets its own number (from 1).
inline constexpr const char* kPageNumberField = "<pagenr/>";

// Lays a copy of document out for printer and prints every page of it:
// headerHtml above the body on page 1 only, footerHtml in a strip at the
// bottom of every page with kPageNumberField replaced by the page's number.
// The document itself is left untouched; pictures come from its resources.
// Raises EPrintError when the printer cannot be started.
void PrintRichText(const QTextDocument& document, QPrinter& printer, const QString& headerHtml,
                   const QString& footerHtml);
