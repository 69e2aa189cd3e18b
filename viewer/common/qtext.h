// Moving the library's 8-bit texts across the boundary to Qt strings.
//
// The library's texts are in the system charset, UTF-8. Bytes that are not valid
// UTF-8 reached the window unconverted from the message (an undeclared 8-bit
// header value, a name in the attachment store); they are read as Windows-1252,
// the 8-bit code page such messages are written in, so that a name like "résumé"
// shows as such and not as replacement characters.
#pragma once

#include <QString>

#include <string>
#include <string_view>

#include "mime/charsets.h"

QString ToQ(std::string_view bytes);
std::string FromQ(const QString& text);

// An HTML text whose own content-type declaration kept it unconverted is read in
// the charset that the declaration names; any other text as ToQ.
QString HtmlToQ(std::string_view html);

// The same two readings as UTF-8 bytes, for texts too long to be copied about: the
// result is the text itself when it already is valid UTF-8 (and, for HtmlUtf8, declares
// no other charset), and a converted copy otherwise. Slices of the result cut between
// characters can then be read with QString::fromUtf8 one at a time.
std::string Utf8Text(std::string bytes);
std::string HtmlUtf8(std::string html);

// Bytes as UTF-8: unchanged when they are valid UTF-8, else read in charset when that is a
// charset which keeps ASCII bytes as they are (so that encoded words, separators and
// angle brackets among the bytes survive the reading), else as Windows-1252. ISO-8859-1
// is read as Windows-1252, which agrees with it wherever it assigns a letter.
std::string Utf8TextIn(std::string bytes, mime::TMimeChar charset);

// Whether the bytes are valid UTF-8 (as Qt's decoder judges: no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
