// Printing a rich-text document page by page with a header on the first page and a
// footer on every page.
#pragma once

#include <QString>

class PrintProgress;
class QPrinter;
class QTextDocument;

// The footer's page-number field; each printed page gets its own number (from 1).
inline constexpr const char* kPageNumberField = "<pagenr/>";

// How much of the body is laid out at a time, in characters: a few pages, so that the
// time of each step stays short and the print's time grows only in proportion to the
// body (one layout of a long body at the printer's resolution also runs past the range
// of Qt's layout coordinates and never ends).
inline constexpr int kPrintStepCharacters = 16 * 1024;

// Prints every page of document on printer: headerHtml above the body on page 1 only,
// footerHtml in a strip at the bottom of every page with kPageNumberField replaced by the
// page's number. The body is laid out for the printer in steps of about stepCharacters,
// cut between top-level paragraphs (not inside a numbered list of less than 64 steps), and
// only where one paragraph or table alone is much longer than a step inside it: a paragraph
// at a line break or after a blank, a table between rows that no cell spans, whose parts then
// print as tables of their own. Rows that cannot be cut so (one long row, or rows a cell
// spans) print their cells one after another as text, cut in the same way. Apart from those
// cuts the pages come out as one layout of the whole would give them. progress
// (when given) hears of every step and may stop the print: the job is then aborted and
// false returned. The document itself is left untouched; pictures come from its resources.
// Raises EPrintError when the printer fails.
bool PrintRichText(const QTextDocument& document, QPrinter& printer, const QString& headerHtml,
                   const QString& footerHtml, PrintProgress* progress = nullptr,
                   int stepCharacters = kPrintStepCharacters);
