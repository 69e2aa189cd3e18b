// Text work of the body display that needs no window: the body text of decoded bytes, the
// merge of several HTML documents into one, and the tests that tell HTML from plain text.
#pragma once

#include <string>
#include <string_view>

#include "mime/lines.h"

// Decoded bytes as text: lines ending at CR LF, CR or LF, each followed by CR LF; a NUL
// byte is kept as it is (ShowNulBytes shows it).
std::string BodyTextOf(std::string_view bytes);
// The same, made from bytes that are taken over: a body of tens of megabytes whose lines
// already end in CR LF becomes its own text without being copied.
std::string TakeBodyText(std::string bytes);
// A UTF-8 text with each NUL byte shown as U+FFFD, so that neither the memo nor the
// control ends the text there and the reader sees that something stood there.
std::string ShowNulBytes(std::string text);

// An HTML body ready to load: "<body" and "</body>" in any letter case become upper case,
// and two or more documents are merged into one (the first head, every body's content in
// order, the tail after the last body).
std::string PrepareHtmlBody(std::string_view text);
// The same on a text that is taken over; the upper-casing happens in place.
std::string PrepareHtmlBody(std::string&& text);

// Whether the text holds an opening body tag: "<body", in any letter case, followed by
// ">", "/" or white space. A text like "<bodyguard@example.com>" holds none.
bool ContainsBodyTag(std::string_view text);

// Whether a text loaded with automatic format detection reads as HTML: it holds an
// opening html, head or body tag (by the rule of ContainsBodyTag) or "<!doctype html", in
// any letter case. Plain mail often holds addresses in angle brackets, so "<" alone, or
// "<headoffice@example.com>", does not make a text HTML.
bool LooksLikeHtml(std::string_view text);
