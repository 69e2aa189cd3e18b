// What the HTML bounds read in CSS (style sheets and style attributes): lengths lowered to
// the cap, lengths that make a document taller scaled down, and what a style sheet tells
// about the height it adds to the elements it can apply to and the work Qt's style
// selection will do for it. Like the HTML bounds, it needs no Qt.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace htmlbounds {

// Character classes both readers share (ASCII only: bytes from 0x80 are letters of names).
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
inline bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string LowerCopy(std::string_view s);

// The CSS text with every length above kMaxLength (htmlbounds.h) lowered to it; numbers
// inside strings, url(...), comments, identifiers and #colours are left alone.
std::string BoundCssLengths(std::string_view css);

// The text with each numeric character reference (&#48; &#x30;, the ";" optional) that
// stands for a character of a CSS number or unit replaced by that character (Qt reads
// references in attribute values and style sheets); other references stay as written.
std::string DecodeNumberReferences(std::string_view text);

// What declarations add to the height of an element they apply to, in CSS pixels.
struct BoxHeight {
    double lengths = 0;      // vertical margins, paddings, heights and borders, added once
    double fontPixels = 0;   // a font size in px or pt (the only units Qt reads there), 0: none
    double linePixels = 0;   // a line height in px or pt, 0: none
    double lineFactor = 0;   // a line height as a multiple of the font's (150% = 1.5), 0: none
    bool keepsLineBreaks = false;  // white-space: pre, pre-wrap or pre-line

    void Add(const BoxHeight& other);
};

// The height facts of a declaration list ("margin-top:10px; font-size:20px").
BoxHeight ReadBoxHeight(std::string_view declarations);

// The CSS text (a style sheet, or a declaration list when declarationList) with the lengths
// of the properties that make a box or a line taller scaled by factor (0 to 1): margins,
// paddings, heights and borders to factor times their value; font sizes and line heights
// above the ordinary ones (16px or 12pt, 20px or 15pt, 1 or 100%) keep the ordinary part and
// scale the rest. Other properties, and text outside declarations, are left alone.
std::string ScaleBoxLengths(std::string_view css, double factor, bool declarationList);

// What the style sheets read so far tell the bounds about the elements after them.
class StyleSheetFacts {
public:
    // Reads one style sheet (the text of one <style> element).
    void Add(std::string_view css);

    // The height facts of every rule that can apply to an element of this name (lower
    // case), id and class attribute (a list separated by blanks). A rule can apply when the
    // last part of its selector asks for that id, else for one of those classes (its first),
    // else for that name, or for none of them; what else the selector asks is not looked at.
    BoxHeight For(std::string_view name, std::string_view id, std::string_view classes) const;

    // Qt's style selection matches every rule whose last selector part names no element and
    // no id against every element and each of its ancestors, the others only against the
    // elements of that name or id; rules inside @media are matched like the first kind.
    double MatchedEverywhere() const { return everywhere_; }
    double MatchedByName(const std::string& name) const;
    double MatchedById(const std::string& id) const;
    std::size_t Sheets() const { return sheets_; }

private:
    void AddRule(std::string_view selectors, const BoxHeight& height, bool inMedia);

    std::size_t sheets_ = 0;
    double everywhere_ = 0;
    std::unordered_map<std::string, double> byNameCount_, byIdCount_;
    BoxHeight anyElement_;
    std::unordered_map<std::string, BoxHeight> byName_, byId_, byClass_;
};

}  // namespace htmlbounds
