// Header values and list entries as the one-line rows that show them: the message window's
// header rows and the rows of the show-list box.
#pragma once

#include <QString>

#include <cstddef>
#include <string_view>

class QFontMetrics;

// The bytes (as ToQ reads them) as one line: a control character, or a line or paragraph
// separator, shows as a blank. Only the first maxBytes bytes are read; a longer text is cut
// there, after its last whole character, and ends with "…".
QString RowText(std::string_view bytes, std::size_t maxBytes);

// The text's width in the font when it is at most limit, else some width above limit:
// prefixes of doubling length are measured until one passes limit, so that about as much
// of the text is measured as a row of that width shows.
int WidthUpTo(const QFontMetrics& metrics, const QString& text, int limit);

// The text as a row of at most limit pixels shows it: the text itself when it fits, else
// its beginning followed by "…". Only about as much of the text as the row shows is laid out.
QString ElidedRow(const QFontMetrics& metrics, const QString& text, int limit);
