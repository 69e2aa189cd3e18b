#include "viewer/bodydisplay/htmlbounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

namespace htmlbounds {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCopy(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = Lower(c);
    return out;
}

bool StartsWithNoCase(std::string_view s, std::size_t pos, std::string_view prefix) {
    if (s.size() - pos < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(s[pos + i]) != prefix[i]) return false;
    return true;
}

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that never hold anything. Only these four in Qt: the other void elements of
// HTML (area, base, col, embed, input, link, param, source, track, wbr) nest in Qt like
// any element, 20,000 unclosed ones taking 2.5 to 4 s.
bool IsVoid(std::string_view name) { return OneOf(name, {"br", "hr", "img", "meta"}); }

// Elements Qt builds a numbered or bulleted list of (<menu> and <dir> items are plain
// blocks in Qt).
bool IsList(std::string_view name) { return name == "ul" || name == "ol"; }

bool IsTablePart(std::string_view name) {
    return OneOf(name, {"table", "tr", "td", "th", "thead", "tbody", "tfoot", "caption", "colgroup", "col"});
}

// Tags that begin a new block (paragraph) in Qt's document.
bool IsBlock(std::string_view name) {
    return OneOf(name, {"p", "div", "table", "tr", "td", "th", "thead", "tbody", "tfoot", "caption", "li",
                        "ul", "ol", "dl", "dt", "dd", "blockquote", "pre", "h1", "h2", "h3", "h4", "h5", "h6",
                        "hr", "center", "address", "body", "html", "form", "section", "article", "header",
                        "footer", "nav", "aside", "main", "figure", "figcaption"});
}

bool IsLengthAttribute(std::string_view name) {
    return OneOf(name, {"width", "height", "cellpadding", "cellspacing", "border", "hspace", "vspace"});
}

// Pixels per unit; 0 for a unit that is no length (deg, s, ...). A bare number counts as
// pixels: it is one in attributes, and a factor (line-height) or a count elsewhere.
double PixelsPer(std::string_view unit) {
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

bool IsIdentChar(char c) {
    return IsAlpha(c) || IsDigit(c) || c == '_' || c == '-' || c == '\\' || static_cast<unsigned char>(c) >= 0x80;
}

// The value of a number's digits before its point (the fraction cannot make it large),
// read the same in any locale; a run too long to matter counts as huge.
double WholePart(std::string_view number) {
    double value = 0;
    for (char c : number) {
        if (c == '.') break;
        value = value * 10 + (c - '0');
        if (value > 1e15) break;
    }
    return value;
}

// The text with each numeric character reference (&#48; &#x30;, the ";" optional) that
// stands for a character of a CSS number or unit replaced by that character; other
// references stay as written, so the text stays as safe to put in markup as it was.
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
            const int d = IsDigit(c) ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0) break;
            code = std::min(code * (hex ? 16 : 10) + d, 0x110000L);
        }
        const char c = static_cast<char>(code);
        if (j > digits && code < 0x80 && (IsAlpha(c) || IsDigit(c) || c == '.' || c == '%' || c == '+' || c == '-')) {
            out += c;
            i = j < text.size() && text[j] == ';' ? j + 1 : j;
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace

std::string BoundCssLengths(std::string_view css) {
    std::string out;
    out.reserve(css.size());
    std::size_t i = 0;
    const std::size_t n = css.size();
    while (i < n) {
        const char c = css[i];
        if (c == '"' || c == '\'') {  // a string, to its closing quote
            std::size_t j = i + 1;
            while (j < n && css[j] != c) j += css[j] == '\\' ? 2 : 1;
            j = std::min(j + 1, n);
            out.append(css, i, j - i);
            i = j;
        } else if (c == '/' && i + 1 < n && css[i + 1] == '*') {
            const std::size_t end = css.find("*/", i + 2);
            const std::size_t j = end == std::string_view::npos ? n : end + 2;
            out.append(css, i, j - i);
            i = j;
        } else if (StartsWithNoCase(css, i, "url(")) {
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
            if (j + 1 < n && (css[j] == 'e' || css[j] == 'E')) {
                std::size_t k = j + 1;
                const bool negative = css[k] == '-';
                if (css[k] == '-' || css[k] == '+') ++k;
                if (k < n && IsDigit(css[k])) {
                    while (k < n && IsDigit(css[k])) {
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
            const std::string_view number = css.substr(i, j - i);
            const double perUnit = PixelsPer(css.substr(j, unitEnd - j));
            const double value = WholePart(css.substr(i, mantissaEnd - i)) * std::pow(10.0, exponent);
            if (perUnit > 0 && value * perUnit > kMaxLength) {
                out += std::to_string(static_cast<long>(std::floor(kMaxLength / perUnit)));
                // "2e9.5" is two numbers; "10000.5" would be one.
                if (unitEnd == j && j < n && css[j] == '.') out += ' ';
            } else {
                out.append(number);
            }
            out.append(css, j, unitEnd - j);
            i = unitEnd;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

namespace {

struct OpenElement {
    std::string name;
    bool kept;  // written out (false: dropped, and its end tag with it)
};

// What one reading learns of the k-th table start tag's table, for the next reading to
// decide on it at its start: where it ends (the input position of the markup that closes
// it, or the end of the input) and its grid. Which element a tag opens or closes does not
// depend on which tags are dropped, so the facts of one reading hold for the next.
struct TableFacts {
    std::size_t end = 0;
    double rows = 0, columns = 0, cells = 0;
    // Qt fills every row up to the widest: a grid far beyond the cells written costs
    // seconds for a few kilobytes.
    bool TooSparse() const { return rows * columns > 2 * cells + kFreeTableGridCells; }
};
using TableFactsList = std::vector<TableFacts>;

class Bounder {
public:
    enum class Mode {
        kBound,                // bound; stop (NeedsTableFacts) at a table that needs them
        kFindTableFacts,       // only fill the table facts
        kBoundWithTableFacts,  // bound, with the facts an earlier run found
    };
    Bounder(std::string_view html, std::string& out, Mode mode, TableFactsList& facts)
        : in_(html), out_(&out), mode_(mode), facts_(&facts) {}

    // Writes the bounded text into the output; returns false (and writes nothing) when the
    // text needs no change.
    bool Run() {
        const std::size_t n = in_.size();
        std::size_t i = 0;
        while (i < n) {
            const void* lt = std::memchr(in_.data() + i, '<', n - i);
            if (!lt) break;
            i = static_cast<std::size_t>(static_cast<const char*>(lt) - in_.data());
            i = Markup(i);
            if (needsTableFacts_) return false;
        }
        at_ = n;
        while (!tables_.empty()) CloseTable();
        if (needsTableFacts_ || !changed_) return false;
        out_->append(in_, copied_, n - copied_);
        return true;
    }

    // Whether the run stopped, in mode kBound, for want of the table facts.
    bool NeedsTableFacts() const { return needsTableFacts_; }

private:
    // Replaces in_[from, to) by text in the output.
    void Replace(std::size_t from, std::size_t to, std::string_view text) {
        if (mode_ == Mode::kFindTableFacts) return;
        if (!changed_) out_->reserve(in_.size());
        changed_ = true;
        out_->append(in_, copied_, from - copied_);
        out_->append(text);
        copied_ = to;
    }

    // Reads the markup that begins with "<" at i; returns the position after it.
    std::size_t Markup(std::size_t i) {
        const std::size_t n = in_.size();
        at_ = i;
        if (in_.compare(i, 4, "<!--") == 0) {
            const std::size_t end = in_.find("-->", i + 4);
            return end == std::string_view::npos ? n : end + 3;
        }
        if (i + 1 < n && (in_[i + 1] == '!' || in_[i + 1] == '?')) {
            const std::size_t end = in_.find('>', i + 2);
            return end == std::string_view::npos ? n : end + 1;
        }
        const bool closing = i + 1 < n && in_[i + 1] == '/';
        std::size_t j = i + (closing ? 2 : 1);
        if (j >= n || !IsAlpha(in_[j])) return i + 1;  // a "<" of the text
        const std::size_t nameStart = j;
        while (j < n && !IsSpace(in_[j]) && in_[j] != '>' && in_[j] != '/') ++j;
        const std::string name = LowerCopy(in_.substr(nameStart, j - nameStart));
        // Attributes, to the ">" that ends the tag (a ">" in a quoted value does not).
        std::vector<Attribute>& attributes = attributes_;  // reused: no allocation per tag
        attributes.clear();
        while (j < n && in_[j] != '>') {
            if (IsSpace(in_[j]) || in_[j] == '/') {
                ++j;
                continue;
            }
            Attribute a{j, j, 0, 0};
            while (j < n && !IsSpace(in_[j]) && in_[j] != '>' && in_[j] != '=' && in_[j] != '/') ++j;
            if (j == a.nameStart) ++j;  // a stray character
            a.nameEnd = j;
            std::size_t k = j;
            while (k < n && IsSpace(in_[k])) ++k;
            if (k < n && in_[k] == '=') {
                ++k;
                while (k < n && IsSpace(in_[k])) ++k;
                if (k < n && (in_[k] == '"' || in_[k] == '\'')) {
                    const std::size_t close = in_.find(in_[k], k + 1);
                    a.valueStart = k + 1;
                    a.valueEnd = close == std::string_view::npos ? n : close;
                    j = std::min(a.valueEnd + 1, n);
                } else {
                    a.valueStart = k;
                    while (k < n && !IsSpace(in_[k]) && in_[k] != '>') ++k;
                    a.valueEnd = k;
                    j = k;
                }
                attributes.push_back(a);
            }
        }
        const std::size_t end = std::min(j + 1, n);
        if (closing) {
            EndTag(name, i, end);
            return end;
        }
        if (!StartTag(name, i, end, name == "td" || name == "th" ? ColumnSpan() : 0)) return end;
        const bool list = IsList(name);
        std::string tag;  // a list's start tag as written out, for the lists that continue it
        std::size_t tagCopied = i;
        for (const Attribute& a : attributes) {
            const std::size_t length = a.nameEnd - a.nameStart;
            if (length < 4 || length > 11) continue;  // "style" and the length attributes only
            const std::string attribute = LowerCopy(in_.substr(a.nameStart, length));
            if (attribute != "style" && !IsLengthAttribute(attribute)) continue;
            const std::string_view value = in_.substr(a.valueStart, a.valueEnd - a.valueStart);
            const std::optional<std::string> bounded = BoundedLengths(value);
            if (!bounded) continue;
            Replace(a.valueStart, a.valueEnd, *bounded);
            if (list) {
                tag.append(in_, tagCopied, a.valueStart - tagCopied);
                tag += *bounded;
                tagCopied = a.valueEnd;
            }
        }
        if (list) {
            tag.append(in_, tagCopied, end - tagCopied);
            lists_.back().tag = std::move(tag);
        }
        if (name == "style" || name == "script") return RawText(name, end);
        return end;
    }

    // The text with its lengths lowered, or nothing when none needs it. Qt reads character
    // references in attribute values and style sheets (padding:1&#48;0000000px is 1e8 px),
    // so those that stand for characters of a number or unit count as those characters.
    static std::optional<std::string> BoundedLengths(std::string_view text) {
        const std::string decoded = DecodeNumberReferences(text);
        std::string bounded = BoundCssLengths(decoded);
        if (bounded == decoded) return std::nullopt;
        return bounded;
    }

    // Lowers the lengths in a style sheet that begins at from.
    void BoundLengthsIn(std::string_view text, std::size_t from) {
        if (const auto bounded = BoundedLengths(text)) Replace(from, from + text.size(), *bounded);
    }

    // The text of a style sheet or script, to its end tag (which is read as markup).
    std::size_t RawText(const std::string& name, std::size_t from) {
        std::size_t to = from;
        while ((to = in_.find("</", to)) != std::string_view::npos && !StartsWithNoCase(in_, to + 2, name)) to += 2;
        if (to == std::string_view::npos) to = in_.size();
        if (name == "style") {
            BoundLengthsIn(in_.substr(from, to - from), from);
        }
        return to;
    }

    // The colspan of the tag just read: at least 1 (Qt reads the leading digits).
    double ColumnSpan() const {
        for (const Attribute& a : attributes_) {
            if (a.nameEnd - a.nameStart != 7 || LowerCopy(in_.substr(a.nameStart, 7)) != "colspan") continue;
            std::size_t k = a.valueStart;
            while (k < a.valueEnd && IsSpace(in_[k])) ++k;
            double span = 0;
            for (; k < a.valueEnd && IsDigit(in_[k]) && span < 1e9; ++k) span = span * 10 + (in_[k] - '0');
            return std::max(span, 1.0);
        }
        return 1;
    }

    // Returns whether the tag is kept. span: the columns a cell takes (0 for no cell).
    bool StartTag(const std::string& name, std::size_t from, std::size_t to, double span) {
        if (name == "img") {
            const bool kept = pictures_ < kMaxPictures && paragraphPictures_ < kMaxPicturesPerParagraph;
            if (kept) {
                ++pictures_;
                ++paragraphPictures_;
            } else {
                Replace(from, to, "");
            }
            return kept;
        }
        CloseImplied(name);
        bool kept = Depth() < kMaxElementDepth;
        if (kept && !lists_.empty()) kept = BoundList(name, from);
        if (!tables_.empty()) CountGrid(name, span);
        if (kept && name == "table") {
            kept = KeepTable(keptTables_ + 1);
        } else if (kept && IsTablePart(name)) {
            kept = tables_.empty() || tables_.back().kept;  // the parts of a dropped table go with it
        }
        if (!kept) Replace(from, to, "");
        if (kept && IsBlock(name)) paragraphPictures_ = 0;
        if (!IsVoid(name)) Push(name, kept);
        return kept;
    }

    // Holds the innermost open list within kMaxListItems items before a start tag opens
    // inside it; returns whether the tag is kept. Qt adds an <li> to the innermost list open,
    // however deep inside it (even within a table cell). The list is continued as a new one
    // at a tag that opens directly inside it: the end tag and the same start tag again
    // close nothing else and open nothing else. An item that stands where no such place has
    // come for another kMaxListItems items loses its <li> tag (its text stays), so no list
    // Qt builds grows past twice the limit.
    bool BoundList(const std::string& name, std::size_t from) {
        OpenList& list = lists_.back();
        if (list.items >= kMaxListItems && stack_.size() == list.depth + 1) {
            // Directly after the last item's end tag when only white space follows it: Qt
            // adds white space after an item to the item when the list ends the text, so a
            // list that ends a piece of the text (see htmlcuts.h) would read differently.
            std::size_t at = from;
            while (at > copied_ && at > list.itemEnd && IsSpace(in_[at - 1])) --at;
            if (at != list.itemEnd) at = from;
            Replace(at, at, "</" + stack_.back().name + ">" + list.tag);
            list.items = 0;
        }
        if (name != "li") return true;
        if (list.items >= 2 * kMaxListItems) return false;
        ++list.items;
        return true;
    }

    void EndTag(const std::string& name, std::size_t from, std::size_t to) {
        const auto it = open_.find(name);
        if (it == open_.end() || it->second == 0) return;  // closes nothing: Qt ignores it
        bool kept = true;
        while (!stack_.empty()) {
            const bool found = stack_.back().name == name;
            kept = stack_.back().kept;
            Pop();
            if (found) break;
        }
        if (!kept)
            Replace(from, to, "");
        else if (IsBlock(name))
            paragraphPictures_ = 0;
        if (name == "li" && !lists_.empty() && stack_.size() == lists_.back().depth + 1) lists_.back().itemEnd = to;
    }

    // Elements that a start tag closes first, as Qt reads them.
    void CloseImplied(const std::string& name) {
        if (name == "p" || name == "li") {
            if (!stack_.empty() && stack_.back().name == name) Pop();
        } else if (name == "tr") {
            PopUntilAny({"table", "thead", "tbody", "tfoot"});
        } else if (name == "td" || name == "th") {
            PopUntilAny({"tr"});
        } else if (name == "dt" || name == "dd") {
            PopUntilAny({"dl"});
        }
    }

    // Pops to the nearest open element of one of the names; nothing when none is open.
    void PopUntilAny(std::initializer_list<std::string_view> names) {
        if (std::none_of(names.begin(), names.end(), [this](std::string_view s) { return Open(s); })) return;
        while (!stack_.empty() && !OneOf(stack_.back().name, names)) Pop();
    }

    bool Open(std::string_view name) const {
        const auto it = open_.find(std::string(name));
        return it != open_.end() && it->second > 0;
    }

    int Depth() const { return static_cast<int>(stack_.size()); }

    void Push(const std::string& name, bool kept) {
        if (kept && IsList(name)) lists_.push_back({stack_.size(), 0, 0, {}});
        stack_.push_back({name, kept});
        ++open_[name];
        if (name == "table") {
            if (mode_ == Mode::kFindTableFacts) facts_->emplace_back();
            tables_.push_back({tablesSeen_++, kept, 0, {}});
            keptTables_ += kept;
        }
    }

    void Pop() {
        --open_[stack_.back().name];
        if (stack_.back().name == "table") CloseTable();
        if (!lists_.empty() && lists_.back().depth + 1 == stack_.size()) lists_.pop_back();
        stack_.pop_back();
    }

    void CloseTable() {
        OpenTable& table = tables_.back();
        table.facts.end = at_;
        if (mode_ == Mode::kFindTableFacts) (*facts_)[table.number] = table.facts;
        if (mode_ == Mode::kBound && table.facts.TooSparse()) needsTableFacts_ = true;
        keptTables_ -= table.kept;
        tables_.pop_back();
    }

    // Rows, cells and the widest row of the table that a tag stands in.
    void CountGrid(const std::string& name, double span) {
        OpenTable& table = tables_.back();
        TableFacts& facts = table.facts;
        if (name == "tr") {
            ++facts.rows;
            table.rowWidth = 0;
        } else if (span > 0) {
            if (facts.rows == 0) facts.rows = 1;
            ++facts.cells;
            table.rowWidth += span;
            facts.columns = std::max(facts.columns, table.rowWidth);
        }
    }

    // Whether a table that would open at this depth is kept. Qt lays out what stands in a
    // table about twice per layout of the table around it: keeping it adds the weight of
    // its content once more at this depth.
    bool KeepTable(int depth) {
        if (mode_ == Mode::kFindTableFacts) return true;
        const TableFacts* facts = mode_ == Mode::kBoundWithTableFacts && tablesSeen_ < facts_->size()
                                      ? &(*facts_)[tablesSeen_]
                                      : nullptr;
        if (facts && facts->TooSparse()) return false;
        if (depth > kMaxTableDepth) return false;
        if (depth <= kFreeTableDepth) return true;
        if (!facts) {
            needsTableFacts_ = true;
            return false;
        }
        const std::size_t end = facts->end;
        const double content = static_cast<double>(end - std::min(end, at_));
        const double added = content * static_cast<double>(1u << (depth - 1));
        if (tableWork_ + added > kTableWorkBudget) return false;
        tableWork_ += added;
        return true;
    }

    struct Attribute {
        std::size_t nameStart, nameEnd, valueStart, valueEnd;
    };

    std::string_view in_;
    std::string* out_;
    std::vector<Attribute> attributes_;  // of the tag being read
    struct OpenTable {
        std::size_t number;  // of its start tag among all table start tags
        bool kept;
        double rowWidth;  // of the row being read
        TableFacts facts;  // so far
    };

    // A list Qt builds (a kept <ul> or <ol>).
    struct OpenList {
        std::size_t depth;  // its place in stack_
        std::size_t items;  // <li> tags added to it since it began or was last continued
        std::size_t itemEnd;  // after the last end tag that closed an item of it
        std::string tag;    // its start tag as written out
    };

    Mode mode_;
    TableFactsList* facts_;
    std::vector<OpenList> lists_;  // open lists, innermost last
    std::vector<OpenTable> tables_;  // open tables, innermost last
    std::size_t tablesSeen_ = 0;     // table start tags so far
    std::size_t at_ = 0;             // where the markup being read begins
    bool needsTableFacts_ = false;
    bool changed_ = false;
    std::size_t copied_ = 0;  // input up to here is in the output
    std::vector<OpenElement> stack_;
    std::unordered_map<std::string, int> open_;  // open elements by name
    int keptTables_ = 0;
    double tableWork_ = 0;  // the weight that kept tables past kFreeTableDepth add
    int pictures_ = 0;
    int paragraphPictures_ = 0;
};

// Writes the bounded text into out; false when the text needs no change. Most bodies are
// read once; one with a table past kFreeTableDepth or a sparse table is read first for the
// facts of its tables.
bool Bound(std::string_view html, std::string& out) {
    TableFactsList facts;
    Bounder first(html, out, Bounder::Mode::kBound, facts);
    const bool changed = first.Run();
    if (!first.NeedsTableFacts()) return changed;
    out.clear();
    std::string none;
    Bounder(html, none, Bounder::Mode::kFindTableFacts, facts).Run();
    return Bounder(html, out, Bounder::Mode::kBoundWithTableFacts, facts).Run();
}

}  // namespace

std::string BoundHtml(std::string_view html) {
    std::string out;
    if (!Bound(html, out)) return std::string(html);
    return out;
}

std::shared_ptr<const std::string> BoundHtml(std::shared_ptr<const std::string> html) {
    if (!html) return html;
    std::string out;
    if (!Bound(*html, out)) return html;
    return std::make_shared<const std::string>(std::move(out));
}

}  // namespace htmlbounds
