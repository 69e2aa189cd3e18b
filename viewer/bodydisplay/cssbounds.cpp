/*
 * Reads and rewrites CSS for the HTML body display: it caps huge lengths, decodes number
 * references, reads how much height declarations add to a box, shrinks box lengths by a factor and
 * gathers per-selector facts from style sheets. RewriteNumbers is the one scanner: it skips
 * strings, comments, url(...) and identifiers and hands each number with its unit to a callback
 * that may replace it. ForEachRule and ForEachDeclaration cut sheets and declaration lists apart
 * with FindOutside, which ignores stops inside strings, comments and brackets. StyleSheetFacts
 * stores summed BoxHeights by id, class, element name or any element, and For combines them for
 * one element.
 */
#include "viewer/bodydisplay/cssbounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "viewer/bodydisplay/htmlbounds.h"

namespace htmlbounds {

std::string LowerCopy(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = Lower(c);
    return out;
}

namespace {

// Every caller passes pos no greater than s.size(), so the subtraction cannot wrap; prefix must be
// lower case.
bool StartsWithNoCase(std::string_view s, std::size_t pos, std::string_view prefix) {
    if (s.size() - pos < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(s[pos + i]) != prefix[i]) return false;
    return true;
}

bool IsIdentChar(char c) {
    return IsAlpha(c) || IsDigit(c) || c == '_' || c == '-' || c == '\\' || static_cast<unsigned char>(c) >= 0x80;
}

// Pixels per unit; 0 for a unit that is no length (deg, s, ...). A bare number counts as
// pixels: it is one in attributes, and a factor (line-height) or a count elsewhere.
double PixelsPer(std::string_view unit) {
    // Absolute units follow 96 pixels per inch, so 12pt gives 16px; font- and viewport-relative
    // units take fixed values of 16, 8 and 20 pixels, and a percentage counts as its bare number.
    const std::string u = LowerCopy(unit);
    if (u.empty() || u == "px" || u == "%") return 1;
    if (u == "pt") return 96.0 / 72;
    if (u == "pc") return 16;
    if (u == "in") return 96;
    if (u == "cm") return 96 / 2.54;
    if (u == "mm") return 96 / 25.4;
    if (u == "q") return 96 / 101.6;
    if (u == "em" || u == "rem") return 16;
    if (u == "ex" || u == "ch") return 8;
    if (u == "vw" || u == "vh" || u == "vmin" || u == "vmax") return 20;
    return 0;
}

// The value of a number's digits before its point (the fraction cannot make it large),
// read the same in any locale; a run too long to matter counts as huge.
double WholePart(std::string_view number) {
    // Digits are assumed; a point ends the whole part, and the loop stops once the value passes
    // 1e15, so "123.9" gives 123.
    double value = 0;
    for (char c : number) {
        if (c == '.') break;
        value = value * 10 + (c - '0');
        if (value > 1e15) break;
    }
    return value;
}

// The value of digits with an optional fraction, read the same in any locale.
double DecimalValue(std::string_view number) {
    double value = WholePart(number);
    const std::size_t point = number.find('.');
    if (point == std::string_view::npos) return value;
    double scale = 0.1;
    // After nine places a fraction digit adds less than 1e-9, so the loop stops there; "2.05"
    // gives 2 + 0 * 0.1 + 5 * 0.01.
    for (std::size_t i = point + 1; i < number.size() && scale > 1e-9; ++i, scale /= 10)
        value += (number[i] - '0') * scale;
    return value;
}

// One number of a CSS text, as the scanner below finds it.
struct Number {
    std::string_view text;  // digits, point, exponent
    std::string_view unit;  // "px", "%", "" ...
    double whole;           // the digits before the point, times the exponent
    double value;           // with its fraction
};

// Copies css, handing each number outside strings, url(...), comments, identifiers and
// #colours to rewrite, which returns the text to put in place of the number (its unit
// stays) or nothing to keep it.
template <class Rewrite>
std::string RewriteNumbers(std::string_view css, Rewrite rewrite) {
    std::string out;
    out.reserve(css.size());
    std::size_t i = 0;
    const std::size_t n = css.size();
    while (i < n) {
        const char c = css[i];
        if (c == '"' || c == '\'') {  // a string, to its closing quote
            // A backslash skips the escaped character, so an escaped quote does not end the
            // string; an unclosed string runs to the end of the text.
            std::size_t j = i + 1;
            while (j < n && css[j] != c) j += css[j] == '\\' ? 2 : 1;
            j = std::min(j + 1, n);
            out.append(css, i, j - i);
            i = j;
        } else if (c == '/' && i + 1 < n && css[i + 1] == '*') {
            // An unclosed comment also runs to the end of the text.
            const std::size_t end = css.find("*/", i + 2);
            const std::size_t j = end == std::string_view::npos ? n : end + 2;
            out.append(css, i, j - i);
            i = j;
        } else if (StartsWithNoCase(css, i, "url(")) {
            // The url(...) runs to its first ")", so digits in a path are never touched.
            const std::size_t end = css.find(')', i);
            const std::size_t j = end == std::string_view::npos ? n : end + 1;
            out.append(css, i, j - i);
            i = j;
        } else if (c == '#' || IsAlpha(c) || c == '_' || c == '\\' || static_cast<unsigned char>(c) >= 0x80 ||
                   (c == '-' && i + 1 < n && !IsDigit(css[i + 1]) && css[i + 1] != '.')) {
            // An identifier or a #colour: its digits are no number.
            std::size_t j = i + 1;
            while (j < n && IsIdentChar(css[j])) ++j;
            out.append(css, i, j - i);
            i = j;
        } else if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(css[i + 1]))) {
            std::size_t j = i;
            while (j < n && IsDigit(css[j])) ++j;
            if (j + 1 < n && css[j] == '.' && IsDigit(css[j + 1])) {
                ++j;
                while (j < n && IsDigit(css[j])) ++j;
            }
            // Qt reads an exponent too: 1e9px is a length.
            int exponent = 0;
            const std::size_t mantissaEnd = j;
            // An "e" joins the number only when digits follow its optional sign: in "1em" no digit
            // follows, j stays after "1", and "em" becomes the unit.
            if (j + 1 < n && (css[j] == 'e' || css[j] == 'E')) {
                std::size_t k = j + 1;
                const bool negative = css[k] == '-';
                if (css[k] == '-' || css[k] == '+') ++k;
                if (k < n && IsDigit(css[k])) {
                    while (k < n && IsDigit(css[k])) {
                        // The cap of 1000 keeps the accumulating int from overflowing on a long
                        // exponent.
                        exponent = std::min(exponent * 10 + (css[k] - '0'), 1000);
                        ++k;
                    }
                    if (negative) exponent = -exponent;
                    j = k;
                }
            }
            std::size_t unitEnd = j;
            if (unitEnd < n && css[unitEnd] == '%')
                ++unitEnd;
            else if (unitEnd < n && IsAlpha(css[unitEnd]))
                while (unitEnd < n && IsIdentChar(css[unitEnd])) ++unitEnd;  // the unit, or no unit at all
            const std::string_view mantissa = css.substr(i, mantissaEnd - i);
            // Both values are scaled by the exponent: "1.5e2px" gives whole 100 and value 150.
            const double power = std::pow(10.0, exponent);
            const Number number{css.substr(i, j - i), css.substr(j, unitEnd - j), WholePart(mantissa) * power,
                                DecimalValue(mantissa) * power};
            if (const std::optional<std::string> replaced = rewrite(number)) {
                out += *replaced;
                // "2e9.5" is two numbers; "10000.5" would be one.
                if (unitEnd == j && j < n && css[j] == '.') out += ' ';
            } else {
                out.append(number.text);
            }
            out.append(number.unit);
            i = unitEnd;
        } else {
            // A minus before a digit or point lands here and is copied alone, so in "-5px" the
            // number is read as 5px, after its sign.
            out += c;
            ++i;
        }
    }
    return out;
}

// A number as short text: whole numbers without a point, others with two decimals at most.
std::string Format(double value) {
    if (value >= 1e15) return "1000000000000000";
    // Rounds to hundredths: 2.456 gives "2.46", 2.5 prints "2.50" and then loses its zero, and 3
    // prints "3".
    const double rounded = std::round(value * 100) / 100;
    if (rounded == std::floor(rounded)) return std::to_string(static_cast<long long>(rounded));
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", rounded);
    // A value that is not whole has a nonzero tenth or hundredth, so stripping zeros stops before
    // the point.
    std::string out = text;
    while (out.back() == '0') out.pop_back();
    return out;
}

// Where the text that begins at from ends: at the first of the stop characters outside
// strings, comments and parentheses, or at the end.
std::size_t FindOutside(std::string_view css, std::size_t from, std::string_view stops) {
    // Round and square brackets share one depth; a closer with no opener is ignored, and stops
    // count only at depth 0.
    int parentheses = 0;
    for (std::size_t i = from; i < css.size(); ++i) {
        const char c = css[i];
        if (c == '"' || c == '\'') {
            ++i;
            while (i < css.size() && css[i] != c) i += css[i] == '\\' ? 2 : 1;
        } else if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
            const std::size_t end = css.find("*/", i + 2);
            if (end == std::string_view::npos) return css.size();
            i = end + 1;
        } else if (c == '(' || c == '[') {
            ++parentheses;
        } else if ((c == ')' || c == ']') && parentheses > 0) {
            --parentheses;
        } else if (parentheses == 0 && stops.find(c) != std::string_view::npos) {
            return i;
        }
    }
    return css.size();
}

// The position of the "}" that closes the block opened at open ("{"), or the end.
std::size_t BlockEnd(std::string_view css, std::size_t open) {
    // The first stop found is the "{" at open itself, which makes depth 1; an unclosed block runs
    // to the end.
    int depth = 0;
    for (std::size_t i = open; i < css.size();) {
        const std::size_t at = FindOutside(css, i, "{}");
        if (at >= css.size()) return css.size();
        depth += css[at] == '{' ? 1 : -1;
        if (depth == 0) return at;
        i = at + 1;
    }
    return css.size();
}

// Calls onRule(selectors, declarationsFrom, declarationsTo, inMedia) for every rule of a
// style sheet, the rules inside @media blocks included; positions are within css.
template <class OnRule>
void ForEachRule(std::string_view css, std::size_t from, std::size_t to, bool inMedia, OnRule& onRule) {
    std::size_t i = from;
    while (i < to) {
        const char c = css[i];
        if (IsSpace(c) || c == '}' || c == ';') {
            ++i;
        } else if (css.compare(i, 2, "/*") == 0) {
            const std::size_t end = css.find("*/", i + 2);
            i = end == std::string_view::npos || end >= to ? to : end + 2;
        } else if (css.compare(i, 4, "<!--") == 0) {
            i += 4;
        } else if (css.compare(i, 3, "-->") == 0) {
            i += 3;
        } else if (c == '@') {
            // Only @media blocks are read into. Other at-rules with a block, such as @font-face,
            // are skipped whole, and those ending at ";", such as @import, are skipped to it.
            const bool media = StartsWithNoCase(css, i + 1, "media");
            // Searching a prefix cut at to keeps the scan of a nested block inside its own braces.
            const std::size_t at = std::min(FindOutside(css.substr(0, to), i, "{;"), to);
            if (at >= to || css[at] == ';') {
                i = at + 1;
                continue;
            }
            const std::size_t end = std::min(BlockEnd(css.substr(0, to), at), to);
            if (media) ForEachRule(css, at + 1, end, true, onRule);
            i = end + 1;
        } else {
            const std::size_t open = std::min(FindOutside(css.substr(0, to), i, "{"), to);
            // A selector with no "{" after it ends the walk.
            if (open >= to) return;
            const std::size_t end = std::min(BlockEnd(css.substr(0, to), open), to);
            // The selectors are the raw text before "{", trailing space included; the declarations
            // lie between the braces.
            onRule(css.substr(i, open - i), open + 1, end, inMedia);
            i = end + 1;
        }
    }
}

// kBoxBothSides marks shorthands whose top and bottom are their first and third values; kBox marks
// properties that give one vertical length.
enum class Kind { kOther, kBox, kBoxBothSides, kBorder, kFont, kLine, kWhiteSpace };

// What a property does to the height of the box it applies to.
Kind KindOf(std::string_view property) {
    static const std::unordered_map<std::string_view, Kind> kinds = {
        {"margin", Kind::kBoxBothSides},     {"padding", Kind::kBoxBothSides},
        {"margin-top", Kind::kBox},          {"margin-bottom", Kind::kBox},
        {"padding-top", Kind::kBox},         {"padding-bottom", Kind::kBox},
        {"height", Kind::kBox},              {"min-height", Kind::kBox},
        {"border-top", Kind::kBox},          {"border-bottom", Kind::kBox},
        {"border-top-width", Kind::kBox},    {"border-bottom-width", Kind::kBox},
        {"border", Kind::kBorder},           {"border-width", Kind::kBorder},
        {"font-size", Kind::kFont},          {"font", Kind::kFont},
        {"line-height", Kind::kLine},        {"white-space", Kind::kWhiteSpace},
    };
    const auto it = kinds.find(property);
    return it == kinds.end() ? Kind::kOther : it->second;
}

// Calls onDeclaration(property (lower case), valueFrom, valueTo) for each declaration of a
// declaration list that lies in css between from and to.
template <class OnDeclaration>
void ForEachDeclaration(std::string_view css, std::size_t from, std::size_t to, OnDeclaration onDeclaration) {
    std::size_t i = from;
    while (i < to) {
        const std::size_t end = std::min(FindOutside(css.substr(0, to), i, ";"), to);
        const std::size_t colon = css.substr(0, end).find(':', i);
        if (colon != std::string_view::npos) {
            std::size_t a = i, b = colon;
            while (a < b && IsSpace(css[a])) ++a;
            while (b > a && IsSpace(css[b - 1])) --b;
            // The value range starts right after the colon, spaces included, and ends before the
            // ";".
            onDeclaration(LowerCopy(css.substr(a, b - a)), colon + 1, end);
        }
        i = end + 1;
    }
}

// The lengths of a value in pixels, in order (numbers that are no length are left out).
std::vector<double> Lengths(std::string_view value) {
    std::vector<double> lengths;
    RewriteNumbers(value, [&lengths](const Number& number) -> std::optional<std::string> {
        const double perUnit = PixelsPer(number.unit);
        // Lengths are clamped to 0..kMaxLength, and numbers with units such as deg or s are
        // dropped.
        if (perUnit > 0) lengths.push_back(std::clamp(number.value * perUnit, 0.0, kMaxLength));
        return std::nullopt;
    });
    return lengths;
}

void AddDeclaration(BoxHeight& height, const std::string& property, std::string_view value) {
    const Kind kind = KindOf(property);
    if (kind == Kind::kOther) return;
    if (kind == Kind::kWhiteSpace) {
        // Any value containing "pre" (pre, pre-wrap, pre-line) marks the box as keeping line
        // breaks.
        if (LowerCopy(value).find("pre") != std::string::npos) height.keepsLineBreaks = true;
        return;
    }
    if (kind == Kind::kFont || kind == Kind::kLine) {
        RewriteNumbers(value, [&](const Number& number) -> std::optional<std::string> {
            const std::string unit = LowerCopy(number.unit);
            // Pixels and points keep the largest size seen: "font: 12pt Arial" gives 16 font
            // pixels.
            if (unit == "px" || unit == "pt") {
                const double pixels = std::min(number.value * PixelsPer(unit), kMaxLength);
                double& target = kind == Kind::kFont ? height.fontPixels : height.linePixels;
                target = std::max(target, pixels);
            } else if (kind == Kind::kLine && (unit.empty() || unit == "%")) {
                // A bare or percentage line height becomes a factor: "1.5" and "150%" both give
                // 1.5.
                const double factor = std::min(number.value, kMaxLength);
                height.lineFactor = std::max(height.lineFactor, unit.empty() ? factor : factor / 100);
            }
            return std::nullopt;
        });
        return;
    }
    const std::vector<double> lengths = Lengths(value);
    if (lengths.empty()) return;
    if (kind == Kind::kBoxBothSides) {
        // Top plus bottom: "10px 5px 20px" adds 30, a lone "10px" adds 20, and "10px 5px" also
        // adds 20.
        height.lengths += lengths[0] + (lengths.size() >= 3 ? lengths[2] : lengths[0]);
    } else {
        // One-side properties add their largest length ("1px solid" adds 1); border and
        // border-width add it twice, for top and bottom.
        const double largest = *std::max_element(lengths.begin(), lengths.end());
        height.lengths += kind == Kind::kBorder ? 2 * largest : largest;
    }
}

// A length that keeps an ordinary part and scales what lies above it.
double ScaleAbove(double value, double ordinary, double factor) {
    // With value 24, ordinary 16 and factor 0.5 this gives 16 + 8 * 0.5 = 20; a value up to the
    // ordinary part stays unchanged.
    return value > ordinary ? ordinary + (value - ordinary) * factor : value;
}

// A number of a declaration of that kind scaled, or nothing when it stays. Whole pixels and
// points: Qt reads a font size in px as a whole number only.
std::optional<std::string> ScaledNumber(Kind kind, const Number& number, double factor) {
    // Font sizes above 16px or 12pt, and line heights above 20px, 15pt, 1 or 100%, shrink only in
    // their excess; fonts and line heights in any other unit stay.
    const std::string unit = LowerCopy(number.unit);
    double value = number.value;
    if (kind == Kind::kFont) {
        if (unit == "px") value = std::floor(ScaleAbove(value, 16, factor));
        else if (unit == "pt") value = std::floor(ScaleAbove(value, 12, factor));
    } else if (kind == Kind::kLine) {
        if (unit == "px") value = std::floor(ScaleAbove(value, 20, factor));
        else if (unit == "pt") value = std::floor(ScaleAbove(value, 15, factor));
        else if (unit.empty()) value = ScaleAbove(value, 1, factor);
        else if (unit == "%") value = ScaleAbove(value, 100, factor);
    } else if (PixelsPer(unit) > 0) {
        // Box lengths, percentages included, scale whole: a margin of 15px at factor 0.5 becomes
        // floor(7.5) = 7.
        value = std::floor(value * factor);
    }
    // An unchanged value keeps its original text, so a "10px" font stays written as it was.
    if (value == number.value) return std::nullopt;
    return Format(value);
}

std::string ScaleDeclarations(std::string_view css, std::size_t from, std::size_t to, double factor) {
    std::string out;
    std::size_t copied = from;
    // Only values of properties that affect height are rewritten; everything else, from property
    // names to other declarations, is copied through copied, which holds an absolute position in
    // css.
    ForEachDeclaration(css, from, to, [&](const std::string& property, std::size_t valueFrom, std::size_t valueTo) {
        const Kind kind = KindOf(property);
        if (kind == Kind::kOther || kind == Kind::kWhiteSpace) return;
        const std::string_view value = css.substr(valueFrom, valueTo - valueFrom);
        out.append(css, copied, valueFrom - copied);
        out += RewriteNumbers(value, [&](const Number& number) { return ScaledNumber(kind, number, factor); });
        copied = valueTo;
    });
    out.append(css, copied, to - copied);
    return out;
}

}  // namespace

// The comparison uses the whole part, so the fraction never decides; a length past kMaxLength
// becomes floor(kMaxLength / perUnit) in its own unit, which still follows the number.
std::string BoundCssLengths(std::string_view css) {
    return RewriteNumbers(css, [](const Number& number) -> std::optional<std::string> {
        const double perUnit = PixelsPer(number.unit);
        if (perUnit > 0 && number.whole * perUnit > kMaxLength)
            return std::to_string(static_cast<long>(std::floor(kMaxLength / perUnit)));
        return std::nullopt;
    });
}

std::string DecodeNumberReferences(std::string_view text) {
    if (text.find("&#") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 2, "&#") != 0) {
            out += text[i++];
            continue;
        }
        std::size_t j = i + 2;
        const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
        if (hex) ++j;
        const std::size_t digits = j;
        long code = 0;
        for (; j < text.size(); ++j) {
            const char c = Lower(text[j]);
            // Hex digits a-f match in either case because the character is lowered first; the
            // first other character ends the digits.
            const int d = IsDigit(c) ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0) break;
            // The cap at 0x110000 keeps a long digit run from overflowing the long.
            code = std::min(code * (hex ? 16 : 10) + d, 0x110000L);
        }
        const char c = static_cast<char>(code);
        // Only references to ASCII letters, digits, ".", "%", "+" and "-" are decoded, so
        // "&#49;&#48;px" gives "10px"; any other reference, and "&#" with no digits, keeps its "&"
        // and is copied as written.
        if (j > digits && code < 0x80 && (IsAlpha(c) || IsDigit(c) || c == '.' || c == '%' || c == '+' || c == '-')) {
            out += c;
            // The closing ";" is optional and is consumed when present: "&#x31px" gives "1px".
            i = j < text.size() && text[j] == ';' ? j + 1 : j;
        } else {
            out += text[i++];
        }
    }
    return out;
}

void BoxHeight::Add(const BoxHeight& other) {
    // Lengths add up, sizes, line heights and factors keep the largest, and line breaks are kept
    // when either side keeps them.
    lengths += other.lengths;
    fontPixels = std::max(fontPixels, other.fontPixels);
    linePixels = std::max(linePixels, other.linePixels);
    lineFactor = std::max(lineFactor, other.lineFactor);
    keepsLineBreaks = keepsLineBreaks || other.keepsLineBreaks;
}

BoxHeight ReadBoxHeight(std::string_view declarations) {
    BoxHeight height;
    ForEachDeclaration(declarations, 0, declarations.size(),
                       [&](const std::string& property, std::size_t from, std::size_t to) {
                           AddDeclaration(height, property, declarations.substr(from, to - from));
                       });
    return height;
}

std::string ScaleBoxLengths(std::string_view css, double factor, bool declarationList) {
    // Only shrinking is done: a factor of 1 or more returns the text unchanged.
    if (factor >= 1) return std::string(css);
    // With declarationList the whole text is read as declarations, with no selectors or braces.
    if (declarationList) return ScaleDeclarations(css, 0, css.size(), factor);
    std::string out;
    std::size_t copied = 0;
    // Each rule's declarations are scaled, and the text between rules, selectors, braces and
    // comments included, is copied as it stands; ForEachRule also reaches the rules inside @media.
    auto onRule = [&](std::string_view, std::size_t from, std::size_t to, bool) {
        out.append(css, copied, from - copied);
        out += ScaleDeclarations(css, from, to, factor);
        copied = to;
    };
    ForEachRule(css, 0, css.size(), false, onRule);
    out.append(css, copied, css.size() - copied);
    return out;
}

void StyleSheetFacts::Add(std::string_view css) {
    ++sheets_;
    auto onRule = [this, css](std::string_view selectors, std::size_t from, std::size_t to, bool inMedia) {
        AddRule(selectors, ReadBoxHeight(css.substr(from, to - from)), inMedia);
    };
    ForEachRule(css, 0, css.size(), false, onRule);
}

void StyleSheetFacts::AddRule(std::string_view selectors, const BoxHeight& height, bool inMedia) {
    // Every selector is counted, but its box height is stored only when some declaration adds
    // something.
    const bool adds = height.lengths > 0 || height.fontPixels > 0 || height.linePixels > 0 || height.lineFactor > 0 ||
                      height.keepsLineBreaks;
    std::size_t i = 0;
    // The <= admits the part after the last comma even when it is empty; with no comma left
    // FindOutside returns the size, and i then passes it.
    while (i <= selectors.size()) {
        const std::size_t comma = FindOutside(selectors, i, ",");
        std::string_view selector = selectors.substr(i, comma - i);
        i = comma + 1;
        while (!selector.empty() && IsSpace(selector.back())) selector.remove_suffix(1);
        // The last part: after the last blank, ">", "+" or "~" outside brackets.
        std::size_t start = 0;
        // Keeps the compound after the last combinator outside brackets: "ul > li.item" yields
        // "li.item".
        for (std::size_t at = 0; at < selector.size();) {
            const std::size_t next = FindOutside(selector, at, " \t\r\n\f>+~");
            if (next >= selector.size()) break;
            start = next + 1;
            at = next + 1;
        }
        const std::string_view last = selector.substr(start);
        if (last.empty() && selector.empty()) continue;
        std::size_t k = 0;
        while (k < last.size() && (IsIdentChar(last[k]) || last[k] == '*')) ++k;
        const std::string name = LowerCopy(last.substr(0, k));
        std::string id, firstClass;
        while (k < last.size()) {
            const char c = last[k];
            if (c == '.' || c == '#') {
                std::size_t e = k + 1;
                while (e < last.size() && IsIdentChar(last[e])) ++e;
                std::string word(last.substr(k + 1, e - k - 1));
                if (c == '#' && id.empty()) id = std::move(word);
                if (c == '.' && firstClass.empty()) firstClass = std::move(word);
                k = e;
            } else if (c == '[') {
                // Attribute selectors and pseudo-class arguments are skipped, so their words are
                // not read as ids or classes.
                k = std::min(FindOutside(last, k + 1, "]"), last.size()) + 1;
            } else if (c == '(') {
                k = std::min(FindOutside(last, k + 1, ")"), last.size()) + 1;
            } else {
                ++k;
            }
        }
        const bool named = !name.empty() && name != "*";
        // A selector inside @media, or one with neither id nor element name, counts everywhere;
        // one with an id counts under the id; others count under the element name, so "li.item"
        // counts under "li" and ".item" counts everywhere.
        if (inMedia || (id.empty() && !named))
            everywhere_ += 1;
        else if (!id.empty())
            byIdCount_[id] += 1;
        else
            byNameCount_[name] += 1;
        if (!adds) continue;
        // Storage picks the most specific key: id, then first class, then element name, then any
        // element; "li.item" is stored under class "item" only.
        if (!id.empty())
            byId_[id].Add(height);
        else if (!firstClass.empty())
            byClass_[firstClass].Add(height);
        else if (named)
            byName_[name].Add(height);
        else
            anyElement_.Add(height);
    }
}

BoxHeight StyleSheetFacts::For(std::string_view name, std::string_view id, std::string_view classes) const {
    // Starts from the rules for any element and adds those of the element name, the id and each
    // space-separated class; names were lowered when stored, so name must be lower case to match.
    BoxHeight height = anyElement_;
    if (!byName_.empty())
        if (const auto it = byName_.find(std::string(name)); it != byName_.end()) height.Add(it->second);
    if (!byId_.empty() && !id.empty())
        if (const auto it = byId_.find(std::string(id)); it != byId_.end()) height.Add(it->second);
    if (!byClass_.empty()) {
        std::size_t i = 0;
        while (i < classes.size()) {
            while (i < classes.size() && IsSpace(classes[i])) ++i;
            std::size_t e = i;
            while (e < classes.size() && !IsSpace(classes[e])) ++e;
            if (e > i)
                if (const auto it = byClass_.find(std::string(classes.substr(i, e - i))); it != byClass_.end())
                    height.Add(it->second);
            i = e;
        }
    }
    return height;
}

double StyleSheetFacts::MatchedByName(const std::string& name) const {
    // The count of selectors recorded under that name, or 0; the empty check skips the hash
    // lookup.
    if (byNameCount_.empty()) return 0;
    const auto it = byNameCount_.find(name);
    return it == byNameCount_.end() ? 0 : it->second;
}

double StyleSheetFacts::MatchedById(const std::string& id) const {
    if (byIdCount_.empty()) return 0;
    const auto it = byIdCount_.find(id);
    return it == byIdCount_.end() ? 0 : it->second;
}

}  // namespace htmlbounds
