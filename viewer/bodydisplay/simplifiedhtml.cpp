/*
 * Makes two simpler forms of an HTML text: the same HTML without its style elements, link tags and
 * style attributes (WithoutStyles, with HasStyles as the quick test), and its plain text
 * (HtmlAsText). Both walk the text once from left to right with a TagReader, which finds where
 * each tag ends without building a tree. StripStyles passes the byte ranges it keeps to a
 * callback, and TextWriter folds white space, decodes character references and turns block,
 * line-break and cell tags into line ends and tabs. A TagReader keeps state between calls, so it
 * must be asked for tags at growing positions. Elements whose content is dropped are skipped to
 * their end tag by AfterEndTag.
 */
#include "viewer/bodydisplay/simplifiedhtml.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

// ASCII only: any other byte, including each byte of a UTF-8 sequence, is returned unchanged, so
// names compare case-insensitively only in their ASCII letters.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Only name is folded, so lower must already be all lower case: "STYLE" matches "style", but
// nothing matches "Style".
bool SameName(std::string_view name, std::string_view lower) {
    if (name.size() != lower.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (Lower(name[i]) != lower[i]) return false;
    return true;
}

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (SameName(name, n)) return true;
    return false;
}

// A kText tag is a "<" that starts no tag; its end is just after that "<". name is a view into the
// reader's text and is valid only while that text lives.
struct Tag {
    enum Kind { kText, kElement, kComment, kDeclaration } kind = kText;
    bool closing = false;
    bool selfClosing = false;
    std::string_view name;
    std::size_t begin = 0;       // at "<"
    std::size_t attributes = 0;  // after the name
    std::size_t end = 0;         // after ">"
};

// Reads the tags of a text from left to right in time proportional to the text: each tag
// ends at its ">" (a ">" inside a quoted attribute value does not count, as long as the
// quotes of the text close; once one does not, quotes count no more), and a "<" whose tag
// never ends is text.
class TagReader {
public:
    // Keeps a view, not a copy: the text must outlive the reader and every Tag it returns.
    explicit TagReader(std::string_view s) : s_(s) {}

    // The tag (or the "<" of the text) that begins at the "<" at i.
    Tag Read(std::size_t i) {
        // The default is kText ending one past the "<". It is returned whenever the tag is not a
        // tag or never ends, so the caller writes that "<" as text.
        Tag tag;
        tag.begin = i;
        tag.end = i + 1;
        // A comment with no "-->" runs to the end of the text.
        if (s_.compare(i, 4, "<!--") == 0) {
            const std::size_t close = s_.find("-->", i + 4);
            tag.kind = Tag::kComment;
            tag.end = close == std::string_view::npos ? s_.size() : close + 3;
            return tag;
        }
        const char next = i + 1 < s_.size() ? s_[i + 1] : '\0';
        // "<!..." and "<?..." end at their first ">" with no quote handling; with no ">" after
        // them they are text.
        if (next == '!' || next == '?') {
            const std::size_t close = NextGreater(i);
            if (close == std::string_view::npos) return tag;
            tag.kind = Tag::kDeclaration;
            tag.end = close + 1;
            return tag;
        }
        std::size_t p = i + 1;
        if (next == '/') {
            tag.closing = true;
            ++p;
        }
        // "<3", "< b" or "</ " start no tag: the name must begin with a letter.
        if (p >= s_.size() || !IsLetter(s_[p])) return tag;
        const std::size_t nameBegin = p;
        while (p < s_.size() && !IsSpace(s_[p]) && s_[p] != '>' && s_[p] != '/' && s_[p] != '<' && s_[p] != '=') ++p;
        tag.name = s_.substr(nameBegin, p - nameBegin);
        tag.attributes = p;
        const std::size_t close = TagEnd(p);
        if (close == std::string_view::npos) return tag;
        tag.kind = Tag::kElement;
        // "<br/>" and "<br />" are self-closing: the byte before the ">" is "/".
        tag.selfClosing = close > p && s_[close - 1] == '/';
        tag.end = close + 1;
        return tag;
    }

    // The attributes between a tag's name and its ">": calls each(begin, end, name) for
    // every attribute, begin at the white space before it.
    template <class Each>
    void Attributes(const Tag& tag, Each each) const {
        // Only for a kElement tag, whose end - 1 is its ">".
        std::size_t p = tag.attributes;
        const std::size_t close = tag.end - 1;
        while (p < close) {
            const std::size_t begin = p;
            while (p < close && (IsSpace(s_[p]) || s_[p] == '/')) ++p;
            if (p >= close) break;
            const std::size_t nameBegin = p;
            while (p < close && !IsSpace(s_[p]) && s_[p] != '=' && s_[p] != '/') ++p;
            const std::string_view name = s_.substr(nameBegin, p - nameBegin);
            std::size_t q = p;
            while (q < close && IsSpace(s_[q])) ++q;
            if (q < close && s_[q] == '=') {
                ++q;
                while (q < close && IsSpace(s_[q])) ++q;
                // quotesCount_ is the one TagEnd cleared, so attributes are split by the same
                // quote rule that placed the tag's ">".
                if (quotesCount_ && q < close && (s_[q] == '"' || s_[q] == '\'')) {
                    const char quote = s_[q];
                    const std::size_t end = s_.find(quote, q + 1);
                    // A closing quote at or past the ">" is clamped to the ">", so a value never
                    // reaches beyond its tag.
                    q = end == std::string_view::npos || end >= close ? close : end + 1;
                } else {
                    while (q < close && !IsSpace(s_[q])) ++q;
                }
                p = q;
            }
            // Makes each turn of the loop move p forward, so the loop always ends.
            if (p == nameBegin) ++p;  // a lone "=": no name
            each(begin, p, name);
        }
    }

private:
    // The ">" that ends the tag whose attributes begin at p; npos when it never ends.
    std::size_t TagEnd(std::size_t p) {
        // A quoted value after "=" is skipped whole, so `<a title="x>y">` ends at its last ">".
        // Leaving the loop by a quote that never closes, or by reaching the end of the text, turns
        // quotes off for good.
        if (quotesCount_) {
            for (std::size_t k = p; k < s_.size(); ++k) {
                const char c = s_[k];
                if (c == '>') return k;
                if (c != '=') continue;
                std::size_t v = k + 1;
                while (v < s_.size() && IsSpace(s_[v])) ++v;
                if (v < s_.size() && (s_[v] == '"' || s_[v] == '\'')) {
                    const std::size_t end = s_.find(s_[v], v + 1);
                    if (end == std::string_view::npos) break;
                    k = end;
                }
            }
            // A quote that never closes, or no ">" outside quotes: from here on a tag ends
            // at its first ">" (so that no later tag reads to the end of the text again).
            quotesCount_ = false;
        }
        // Reached with quotes off, or when they were just turned off; the search is shared through
        // NextGreater's cache.
        return NextGreater(p);
    }

    // The first ">" at or after p. Positions asked for only grow, so each search starts
    // after the last ">" found and all of them together read the text once.
    std::size_t NextGreater(std::size_t p) {
        // Searches again only the first time, for a position before the last search's start, or
        // for one past the ">" it found. Example: a search from 10 found 50; a call for 30 returns
        // 50 without searching. A cached npos stays right for any later p.
        if (!searched_ || p < searchedFrom_ || (nextGreater_ != std::string_view::npos && p > nextGreater_)) {
            searched_ = true;
            searchedFrom_ = p;
            nextGreater_ = s_.find('>', p);
        }
        return nextGreater_;
    }

    std::string_view s_;
    bool quotesCount_ = true;
    // npos once searched_ means no ">" from searchedFrom_ to the end of the text.
    std::size_t nextGreater_ = std::string_view::npos;
    bool searched_ = false;
    std::size_t searchedFrom_ = 0;
};

// Where the element whose start tag ends at from ends: after its end tag, or the end of the
// text without one.
std::size_t AfterEndTag(std::string_view s, std::size_t from, std::string_view lowerName) {
    // Matches "</" and the name in any case; a following letter or digit rejects it, so
    // "</styles>" does not end a style. Comments and quotes are not seen here: the first matching
    // end tag wins.
    for (std::size_t k = s.find("</", from); k != std::string_view::npos; k = s.find("</", k + 2)) {
        std::size_t n = 0;
        while (n < lowerName.size() && k + 2 + n < s.size() && Lower(s[k + 2 + n]) == lowerName[n]) ++n;
        if (n < lowerName.size()) continue;
        const std::size_t after = k + 2 + n;
        if (after < s.size() && (IsLetter(s[after]) || (s[after] >= '0' && s[after] <= '9'))) continue;
        const std::size_t close = s.find('>', after);
        return close == std::string_view::npos ? s.size() : close + 1;
    }
    return s.size();
}

// Walks the text, handing what WithoutStyles keeps to keep(begin, end); stops early (and
// returns true) when stopAtFirst and something is left out.
template <class Keep>
bool StripStyles(std::string_view s, Keep keep, bool stopAtFirst) {
    // keep gets adjacent ranges in order, so their concatenation is the text minus what was left
    // out.
    TagReader reader(s);
    std::size_t i = 0;
    bool stripped = false;
    while (i < s.size()) {
        const std::size_t lt = s.find('<', i);
        if (lt == std::string_view::npos) break;
        const Tag tag = reader.Read(lt);
        // Comments, declarations and a text "<" are kept whole, so style markup inside a comment
        // stays.
        if (tag.kind != Tag::kElement) {
            keep(i, tag.end);
            i = tag.end;
            continue;
        }
        keep(i, lt);
        const bool style = SameName(tag.name, "style");
        // A style element goes with its content up to "</style>" (to the end of the text without
        // one). Every link tag goes, whatever it links. A lone "</style>" or "<style/>" loses only
        // its tag.
        if (style || SameName(tag.name, "link")) {
            stripped = true;
            if (stopAtFirst) return true;
            i = style && !tag.closing && !tag.selfClosing ? AfterEndTag(s, tag.end, "style") : tag.end;
            continue;
        }
        // from is where the next kept range starts; each style attribute cuts out its range.
        // Example: `<p style="x" id=y>` keeps `<p` and ` id=y>`.
        std::size_t from = lt;
        reader.Attributes(tag, [&](std::size_t begin, std::size_t end, std::string_view name) {
            if (!SameName(name, "style")) return;
            stripped = true;
            keep(from, begin);
            from = end;
        });
        if (stripped && stopAtFirst) return true;
        keep(from, tag.end);
        i = tag.end;
    }
    // The text after the last tag, or the whole text when it has no "<".
    keep(i, s.size());
    return stripped;
}

// ---------------------------------------------------------------- text

struct Entity {
    // Matched case-sensitively by the binary search, so "&AMP;" is not a reference here.
    const char* name;
    std::uint32_t code;
};

// Sorted by name (bytewise), for a binary search.
constexpr Entity kEntities[] = {
    {"AElig", 0xC6},  {"Aacute", 0xC1}, {"Acirc", 0xC2},   {"Agrave", 0xC0}, {"Aring", 0xC5},  {"Atilde", 0xC3},
    {"Auml", 0xC4},   {"Ccedil", 0xC7}, {"Dagger", 0x2021}, {"ETH", 0xD0},    {"Eacute", 0xC9}, {"Ecirc", 0xCA},
    {"Egrave", 0xC8}, {"Euml", 0xCB},   {"Iacute", 0xCD},  {"Icirc", 0xCE},  {"Igrave", 0xCC}, {"Iuml", 0xCF},
    {"Ntilde", 0xD1}, {"OElig", 0x152}, {"Oacute", 0xD3},  {"Ocirc", 0xD4},  {"Ograve", 0xD2}, {"Oslash", 0xD8},
    {"Otilde", 0xD5}, {"Ouml", 0xD6},   {"Scaron", 0x160}, {"THORN", 0xDE},  {"Uacute", 0xDA}, {"Ucirc", 0xDB},
    {"Ugrave", 0xD9}, {"Uuml", 0xDC},   {"Yacute", 0xDD},  {"Yuml", 0x178},  {"aacute", 0xE1}, {"acirc", 0xE2},
    {"acute", 0xB4},  {"aelig", 0xE6},  {"agrave", 0xE0},  {"amp", 0x26},    {"apos", 0x27},   {"aring", 0xE5},
    {"atilde", 0xE3}, {"auml", 0xE4},   {"bdquo", 0x201E}, {"brvbar", 0xA6}, {"bull", 0x2022}, {"ccedil", 0xE7},
    {"cedil", 0xB8},  {"cent", 0xA2},   {"circ", 0x2C6},   {"copy", 0xA9},   {"curren", 0xA4}, {"dagger", 0x2020},
    {"deg", 0xB0},    {"divide", 0xF7}, {"eacute", 0xE9},  {"ecirc", 0xEA},  {"egrave", 0xE8}, {"emsp", 0x2003},
    {"ensp", 0x2002}, {"eth", 0xF0},    {"euml", 0xEB},    {"euro", 0x20AC}, {"fnof", 0x192},  {"frac12", 0xBD},
    {"frac14", 0xBC}, {"frac34", 0xBE}, {"gt", 0x3E},      {"hellip", 0x2026}, {"iacute", 0xED}, {"icirc", 0xEE},
    {"iexcl", 0xA1},  {"igrave", 0xEC}, {"iquest", 0xBF},  {"iuml", 0xEF},   {"laquo", 0xAB},  {"ldquo", 0x201C},
    {"lrm", 0x200E},  {"lsaquo", 0x2039}, {"lsquo", 0x2018}, {"lt", 0x3C},   {"macr", 0xAF},   {"mdash", 0x2014},
    {"micro", 0xB5},  {"middot", 0xB7}, {"nbsp", 0xA0},    {"ndash", 0x2013}, {"not", 0xAC},   {"ntilde", 0xF1},
    {"oacute", 0xF3}, {"ocirc", 0xF4},  {"oelig", 0x153},  {"ograve", 0xF2}, {"ordf", 0xAA},   {"ordm", 0xBA},
    {"oslash", 0xF8}, {"otilde", 0xF5}, {"ouml", 0xF6},    {"para", 0xB6},   {"permil", 0x2030}, {"plusmn", 0xB1},
    {"pound", 0xA3},  {"quot", 0x22},   {"raquo", 0xBB},   {"rdquo", 0x201D}, {"reg", 0xAE},   {"rlm", 0x200F},
    {"rsaquo", 0x203A}, {"rsquo", 0x2019}, {"sbquo", 0x201A}, {"scaron", 0x161}, {"sect", 0xA7}, {"shy", 0xAD},
    {"sup1", 0xB9},   {"sup2", 0xB2},   {"sup3", 0xB3},    {"szlig", 0xDF},  {"thinsp", 0x2009}, {"thorn", 0xFE},
    {"tilde", 0x2DC}, {"times", 0xD7},  {"trade", 0x2122}, {"uacute", 0xFA}, {"ucirc", 0xFB},  {"ugrave", 0xF9},
    {"uml", 0xA8},    {"uuml", 0xFC},   {"yacute", 0xFD},  {"yen", 0xA5},    {"yuml", 0xFF},   {"zwj", 0x200D},
    {"zwnj", 0x200C},
};

// What numeric references to 0x80 to 0x9F stand for: their Windows-1252 characters, as
// the rich-text reader takes them.
constexpr std::array<std::uint16_t, 32> kWindows1252High = {
    0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021, 0x2C6,  0x2030, 0x160,
    0x2039, 0x152,  0x8D,   0x17D,  0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};

// Zero, values past 0x10FFFF and surrogates become U+FFFD. Example: 0xE9 is below 0x800, so it is
// written as two bytes, 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The character of the reference whose text (between "&" and ";") is ref; 0 for none.
std::uint32_t ReferencedCharacter(std::string_view ref) {
    // "#65" gives 65 and "#x41" gives 0x41. Any byte that is not a digit of the base makes it no
    // reference, so the "&" stays literal. At most 8 digits keeps the value within 32 bits; values
    // too large for Unicode become U+FFFD in AppendUtf8.
    if (ref.size() >= 2 && ref[0] == '#') {
        const bool hex = ref[1] == 'x' || ref[1] == 'X';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        if (digits.empty() || digits.size() > 8) return 0;
        std::uint32_t value = 0;
        for (char c : digits) {
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && Lower(c) >= 'a' && Lower(c) <= 'f')
                d = Lower(c) - 'a' + 10;
            else
                return 0;
            value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        }
        // Found by offset: 0x85 reads entry 5.
        if (value >= 0x80 && value < 0xA0) return kWindows1252High[value - 0x80];
        // "&#0;" gives U+FFFD rather than 0, because 0 would mean that the text is no reference.
        return value == 0 ? 0xFFFD : value;
    }
    const auto* end = std::end(kEntities);
    // The table must stay in bytewise name order for lower_bound; an entry out of order might not
    // be found.
    const auto* it = std::lower_bound(std::begin(kEntities), end, ref,
                                      [](const Entity& e, std::string_view name) { return e.name < name; });
    return it != end && it->name == ref ? it->code : 0;
}

// h1 to h6 are recognised by their shape. Each listed name, in any case, only causes a line end in
// HtmlAsText.
bool IsBlock(std::string_view name) {
    if (name.size() == 2 && Lower(name[0]) == 'h' && name[1] >= '1' && name[1] <= '6') return true;
    return OneOf(name, {"p",       "div",    "ul",      "ol",     "li",      "dl",     "dt",    "dd",
                        "table",   "tr",     "caption", "thead",  "tbody",   "tfoot",  "blockquote",
                        "hr",      "center", "address", "form",   "fieldset", "section", "article",
                        "aside",   "header", "footer",  "nav",    "main",    "figure", "figcaption",
                        "html",    "head",   "body",    "menu",   "dir",     "noscript", "legend"});
}

// Builds the plain text. space_ holds a blank that is written only when something visible follows,
// so blanks never end a line or the text.
class TextWriter {
public:
    explicit TextWriter(std::size_t reserve) { out_.reserve(reserve); }

    // Text of the document, white space read as HTML reads it (or kept, inside <pre>).
    void Text(std::string_view text, bool pre) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '&') {
                const std::size_t semicolon = text.find(';', i + 1);
                // The semicolon must come within 10 bytes of the "&", so the reference text is at
                // most 9 bytes. "&amp" without ";" stays as written. Text gets one run between
                // tags at a time, so a reference never spans a tag.
                if (semicolon != std::string_view::npos && semicolon - i <= 10) {
                    if (const std::uint32_t code = ReferencedCharacter(text.substr(i + 1, semicolon - i - 1))) {
                        Visible();
                        AppendUtf8(out_, code);
                        i = semicolon;
                        continue;
                    }
                }
            }
            // Inside pre, "\r\n", "\r" and "\n" each make one line end, and every other byte,
            // blanks and tabs included, is kept.
            if (pre) {
                if (c == '\r') {
                    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
                    LineBreak();
                } else if (c == '\n') {
                    LineBreak();
                } else {
                    out_ += c;
                    space_ = false;
                }
                continue;
            }
            // Any run of white space becomes one pending blank. A decoded "&nbsp;" is written as
            // U+00A0 and is not white space.
            if (IsSpace(c)) {
                space_ = true;
                continue;
            }
            Visible();
            out_ += c;
        }
    }
    // Always adds one, so "<br><br>" leaves an empty line.
    void LineBreak() {
        out_ += '\n';
        space_ = false;
    }
    // Adds nothing at the start or after a line end, so nested blocks make a single break.
    void EnsureLineBreak() {
        if (!out_.empty() && out_.back() != '\n') out_ += '\n';
        space_ = false;
    }
    // A tab between cells, none at the start of a line.
    void CellBreak() {
        if (!out_.empty() && out_.back() != '\n' && out_.back() != '\t') out_ += '\t';
        space_ = false;
    }
    std::string Take() {
        while (!out_.empty() && (out_.back() == '\n' || out_.back() == '\t')) out_.pop_back();
        return std::move(out_);
    }

private:
    // A character is about to be written: a pending blank goes first, unless the line is new.
    void Visible() {
        // A pending blank is dropped at the start of the text, of a line, or after a tab.
        if (space_ && !out_.empty() && out_.back() != '\n' && out_.back() != '\t') out_ += ' ';
        space_ = false;
    }

    std::string out_;
    bool space_ = false;
};

}  // namespace

// The result is never longer than html, so one reservation is enough.
std::string WithoutStyles(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    StripStyles(
        html, [&](std::size_t begin, std::size_t end) { out.append(html.substr(begin, end - begin)); }, false);
    return out;
}

// Stops at the first tag that has a style element, link tag or style attribute.
bool HasStyles(std::string_view html) {
    return StripStyles(html, [](std::size_t, std::size_t) {}, true);
}

std::string HtmlAsText(std::string_view s) {
    TextWriter out(s.size());
    TagReader reader(s);
    // Counts open pre elements, so nested ones keep white space until the last closes; an extra
    // "</pre>" cannot make it negative.
    int pre = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t lt = s.find('<', i);
        if (lt == std::string_view::npos) lt = s.size();
        out.Text(s.substr(i, lt - i), pre > 0);
        if (lt >= s.size()) break;
        const Tag tag = reader.Read(lt);
        i = tag.end;
        // A "<" that starts no tag goes through Text, so a pending blank comes before it.
        if (tag.kind == Tag::kText) {
            out.Text("<", pre > 0);
            continue;
        }
        if (tag.kind != Tag::kElement) continue;  // a comment or declaration
        const std::string_view name = tag.name;
        // The content of style, script and title is dropped up to its end tag. AfterEndTag needs
        // the name in lower case, hence the copy.
        if (!tag.closing && !tag.selfClosing && OneOf(name, {"style", "script", "title"})) {
            std::string lower;
            for (char c : name) lower += Lower(c);
            i = AfterEndTag(s, tag.end, lower);
            continue;
        }
        // Opening, closing and self-closing br alike make a line end.
        if (SameName(name, "br")) {
            out.LineBreak();
        } else if (SameName(name, "pre")) {
            out.EnsureLineBreak();
            if (tag.closing) {
                pre = std::max(0, pre - 1);
            } else if (!tag.selfClosing) {
                ++pre;
                // A line end right after <pre> is not part of its text.
                if (i < s.size() && s[i] == '\r') ++i;
                if (i < s.size() && s[i] == '\n') ++i;
            }
        } else if (OneOf(name, {"td", "th"})) {
            // Only an opening cell adds a tab. A row's first cell gets none, since tr breaks the
            // line: "<tr><td>a<td>b" gives "a\tb".
            if (!tag.closing) out.CellBreak();
        } else if (IsBlock(name)) {
            // Opening and closing block tags both end the line.
            out.EnsureLineBreak();
        }
    }
    return out.Take();
}
