// The simpler forms in which an HTML body is shown when Qt cannot show it as written within
// the window's time and memory: without its styles, or as plain text. Both keep every word
// of the body's text; both take time in proportion to the text, whatever it holds.
//
// Standard C++ only: they read bytes of an ASCII-compatible text (UTF-8) and give UTF-8.
#pragma once

#include <string>
#include <string_view>

// The HTML without its styles: every style element (with the style sheet in it, up to its
// end tag or the end of the text), every link element (linked style sheets) and every
// style attribute are left out; all else is copied byte for byte.
std::string WithoutStyles(std::string_view html);

// Whether the HTML holds anything WithoutStyles leaves out.
bool HasStyles(std::string_view html);

// The text of the HTML as plain text, lines ended by "\n": tags left out, the contents of
// style, script and title elements and of comments too; block elements (paragraphs,
// divisions, headings, list items, table rows, ...) and <br> begin a new line, table
// cells are parted by a tab; white space runs read as one blank, except inside <pre>;
// character references (&amp;, &#233;, &#xE9;, and the common named ones) are decoded,
// others kept as written. A "<" that begins no tag (not followed by a letter, "/", "!" or
// "?") is text, and so is a "<" whose tag never ends.
std::string HtmlAsText(std::string_view html);
