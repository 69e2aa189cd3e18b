#include "viewer/bodydisplay/htmlbounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "viewer/bodydisplay/cssbounds.h"

namespace htmlbounds {
namespace {

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that never hold anything. Only these four in Qt: the other void elements of
// HTML (area, base, col, embed, input, link, param, source, track, wbr) nest in Qt like
// any element, 20,000 unclosed ones taking 2.5 to 4 s.
bool IsVoid(std::string_view name) { return OneOf(name, {"br", "hr", "img", "meta"}); }

// Elements whose content Qt never shows (nor anything inside them).
bool IsHidden(std::string_view name) { return OneOf(name, {"head", "style", "script", "title", "link", "meta"}); }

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

// Blocks that put a line of their own into the document (a cell's lines stand beside the
// other cells of its row; the row counts once).
bool StartsLine(std::string_view name) {
    return IsBlock(name) &&
           !OneOf(name, {"td", "th", "table", "thead", "tbody", "tfoot", "ul", "ol", "dl", "body", "html"});
}

bool IsLengthAttribute(std::string_view name) {
    return OneOf(name, {"width", "height", "cellpadding", "cellspacing", "border", "hspace", "vspace"});
}

// The attributes whose lengths make the document taller in Qt.
bool AddsHeight(std::string_view element, std::string_view attribute) {
    if (element == "img") return attribute == "width" || attribute == "height";
    if (element == "table") return OneOf(attribute, {"cellpadding", "cellspacing", "border", "height"});
    return false;
}

// An attribute value as Qt's number reading takes it (QString::toDouble): a plain number, or
// nothing (a percentage, a unit, a blank or a reference make it no number to Qt).
double AttributeNumber(std::string_view value) {
    while (!value.empty() && IsSpace(value.front())) value.remove_prefix(1);
    while (!value.empty() && IsSpace(value.back())) value.remove_suffix(1);
    if (value.empty() || value.size() > 30) return 0;
    double number = 0, scale = 0;
    for (char c : value) {
        if (IsDigit(c)) {
            if (scale > 0) {
                number += (c - '0') * scale;
                scale /= 10;
            } else {
                number = number * 10 + (c - '0');
            }
        } else if (c == '.' && scale == 0) {
            scale = 0.1;
        } else {
            return 0;
        }
    }
    return std::min(number, kMaxLength);  // as the bounds write it out
}

// A line of text at the default font, with room to spare, and how many characters fill one
// at the width of a window (a guess: text in narrow columns takes more lines).
constexpr double kLinePixels = 20;
constexpr double kCharactersPerLine = 100;

// The height of the lines of an element's text: Qt's line is the font's line spacing (about
// 1.2 times its size) times a proportional line height, and at least a line height in pixels.
struct Line {
    double font = kLinePixels;
    double minimum = 0;
    double factor = 1;

    void Apply(const BoxHeight& box) {
        if (box.fontPixels > 0) font = std::max(kLinePixels, 1.2 * box.fontPixels);
        if (box.linePixels > 0) minimum = box.linePixels;
        if (box.lineFactor > 0) factor = std::max(1.0, box.lineFactor);
    }
    double Pixels() const { return std::max(font * factor, minimum); }
};

struct OpenElement {
    OpenElement() = default;
    OpenElement(std::string elementName, bool isKept) : name(std::move(elementName)), kept(isKept) {}

    std::string name;
    bool kept = true;  // written out (false: dropped, and its end tag with it)
    // What the estimates below need of it.
    bool hidden = false;           // inside an element Qt does not show
    bool keepsLineBreaks = false;  // inside <pre> or white-space: pre
    Line line, ownLine;            // its lines, with and without the style sheets
    // Sums over the element and its ancestors, for Qt's style selection.
    double path = 0;           // elements
    double pathClasses = 0;    // class names
    double pathNamed = 0;      // rules matched by name or id
    double pathNamedClasses = 0;  // the same times the class names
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

// A <style> element whose text Qt reads as a style sheet: the text up to the first markup
// that is no comment, when that markup is an end tag (a start tag inside a <style> leaves
// its text unread).
struct StyleBlock {
    std::size_t from = 0, to = 0;  // the sheet's text
};

struct Facts {
    std::vector<TableFacts> tables;
    std::vector<StyleBlock> styles;  // in the order of the text
};

// What a reading of the whole text decides for the reading that writes it out.
struct Plan {
    enum class Styles {
        kKeep,
        kMerge,              // every style sheet into the first <style>
        kMergeDropClasses,   // and the class attributes dropped (but of <li> and <pre>)
        kDrop,               // every <style> dropped
    };
    Styles styles = Styles::kKeep;
    int maxDepth = kMaxElementDepth;  // elements nest at most this deep
    double lengthScale = 1;  // below 1: the lengths that make lines and boxes taller scaled

    bool Changes() const { return styles != Styles::kKeep || lengthScale < 1 || maxDepth < kMaxElementDepth; }
};

// The estimates a reading of the whole text adds up.
struct Estimates {
    double lines = 0;     // lines of kLinePixels
    double extra = 0;     // height above that: lengths, larger lines, pictures
    double extraOwn = 0;  // the same without what style sheets add
    // Qt's style selection, in the units of kStyleWorkBudget: for every element
    // and each of its ancestors, 3 per style sheet, 1 per rule matched, 1 per rule and
    // class name of the element matched; with the rules read before the element.
    double work = 0;
    // What the work would be with every rule read before every element, and without the
    // <style> elements: sums over the other elements of their ancestors (themselves
    // included), of the class names on that path, and of the rules for names and ids
    // matched on it (and times the class names).
    double paths = 0, pathClasses = 0, pathNamed = 0, pathNamedClasses = 0;
    std::vector<double> elementsAtDepth = std::vector<double>(kMaxElementDepth + 1);  // kept elements
};

class Bounder {
public:
    enum class Mode {
        kBound,           // bound and estimate; stop (NeedsTableFacts) at a table that needs facts
        kFindFacts,       // only fill the facts and estimate
        kBoundWithFacts,  // bound with the facts and the plan an earlier reading made
    };
    Bounder(std::string_view html, std::string& out, Mode mode, Facts& facts, Plan plan)
        : in_(html), out_(&out), mode_(mode), facts_(&facts), plan_(plan) {
        if (Estimating()) facts_->styles.clear();
    }

    // Writes the bounded text into the output; returns false (and writes nothing) when the
    // text needs no change.
    bool Run() {
        const std::size_t n = in_.size();
        std::size_t i = 0;
        while (i < n) {
            const void* lt = std::memchr(in_.data() + i, '<', n - i);
            const std::size_t next = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - in_.data()) : n;
            Text(i, next);
            if (next == n) break;
            i = Markup(next);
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

    // After a run over the whole text: what the reading that writes it out should change.
    Plan Decide() const {
        Plan plan;
        const Estimates& e = estimates_;
        if (e.work > kStyleWorkBudget) {
            // One sheet of every rule besides Qt's own.
            const double sheets = std::min(static_cast<double>(sheetFacts_.Sheets()) + 1, 2.0);
            const double everywhere = sheetFacts_.MatchedEverywhere();
            const double merged = 3 * sheets * e.paths + everywhere * e.paths + e.pathNamed;
            const double classes = everywhere * e.pathClasses + e.pathNamedClasses;
            if (merged + classes <= kStyleWorkBudget)
                plan.styles = facts_->styles.size() >= 2 ? Plan::Styles::kMerge : Plan::Styles::kKeep;
            else if (merged <= kStyleWorkBudget)
                plan.styles = Plan::Styles::kMergeDropClasses;
            else
                plan.styles = Plan::Styles::kDrop;
        }
        if (plan.styles == Plan::Styles::kDrop) {
            // Without style sheets Qt still walks every element's ancestors: nest them less deep.
            double work = 0;
            for (std::size_t depth = 1; depth < e.elementsAtDepth.size(); ++depth) {
                work += 3 * static_cast<double>(depth) * e.elementsAtDepth[depth];
                if (work > kStyleWorkBudget) {
                    plan.maxDepth = std::max(kMinElementDepth, static_cast<int>(depth) - 1);
                    break;
                }
            }
        }
        const double fixed = e.lines * kLinePixels;
        const double extra = plan.styles == Plan::Styles::kDrop ? e.extraOwn : e.extra;
        if (fixed + extra > kHeightBudget && extra > 0)
            plan.lengthScale = std::clamp((kHeightBudget - fixed) / extra, 0.0, 1.0);
        return plan;
    }

private:
    bool Estimating() const { return mode_ != Mode::kBoundWithFacts; }
    bool Merging() const {
        return plan_.styles == Plan::Styles::kMerge || plan_.styles == Plan::Styles::kMergeDropClasses;
    }
    const OpenElement& Top() const { return stack_.empty() ? root_ : stack_.back(); }

    // Replaces in_[from, to) by text in the output.
    void Replace(std::size_t from, std::size_t to, std::string_view text) {
        if (mode_ == Mode::kFindFacts) return;
        if (!changed_) out_->reserve(in_.size());
        changed_ = true;
        out_->append(in_, copied_, from - copied_);
        out_->append(text);
        copied_ = to;
    }

    // Text between markup: its lines, for the height estimate.
    void Text(std::size_t from, std::size_t to) {
        if (!Estimating() || from == to || Top().hidden) return;
        textCharacters_ += static_cast<double>(to - from);
        while (textCharacters_ >= kCharactersPerLine) {
            textCharacters_ -= kCharactersPerLine;
            AddLine(Top());
        }
        if (!Top().keepsLineBreaks) return;
        const char* const end = in_.data() + to;
        for (const char* p = in_.data() + from; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p)
            AddLine(Top());
    }

    void AddLine(const OpenElement& element) {
        estimates_.lines += 1;
        estimates_.extra += element.line.Pixels() - kLinePixels;
        estimates_.extraOwn += element.ownLine.Pixels() - kLinePixels;
    }

    std::size_t SkipSpaces(std::size_t i) const {
        while (i < in_.size() && IsSpace(in_[i])) ++i;
        return i;
    }

    // A word of a tag as Qt reads it: in double quotes, in single quotes (a quote after a
    // backslash goes on), or up to a blank, "<", ">", "=" or "/>".
    struct Word {
        std::size_t from, to;  // its text
        std::size_t end;       // after it (and its closing quote)
    };
    Word ReadWord(std::size_t i) const {
        const std::size_t n = in_.size();
        if (i < n && in_[i] == '"') {
            const std::size_t close = in_.find('"', i + 1);
            return close == std::string_view::npos ? Word{i + 1, n, n} : Word{i + 1, close, close + 1};
        }
        if (i < n && in_[i] == '\'') {
            std::size_t k = i + 1;
            while (k < n && (in_[k] != '\'' || in_[k - 1] == '\\')) ++k;
            return k >= n ? Word{i + 1, n, n} : Word{i + 1, k, k + 1};
        }
        std::size_t k = i;
        while (k < n) {
            const char c = in_[k];
            if (c == '>' || c == '<' || c == '=' || IsSpace(c) || (c == '/' && k + 1 < n && in_[k + 1] == '>')) break;
            ++k;
        }
        return {i, k, k};
    }

    std::string_view WordText(const Word& w) const { return in_.substr(w.from, w.to - w.from); }

    // Reads the markup that begins with "<" at i, as Qt reads it: every "<" begins markup,
    // which ends at the next ">" after the tag's name and attributes (or at the end of the
    // text); returns the position after it.
    std::size_t Markup(std::size_t i) {
        const std::size_t n = in_.size();
        at_ = i;
        std::size_t j = SkipSpaces(i + 1);
        if (j < n && in_[j] == '!') {
            const bool comment = in_.compare(j, 3, "!--") == 0;
            const std::size_t end = comment ? in_.find("-->", j + 3) : in_.find('>', j + 1);
            return end == std::string_view::npos ? n : end + (comment ? 3 : 1);
        }
        if (j < n && in_[j] == '/') {
            const Word word = ReadWord(j + 1);  // "</ p>" closes nothing
            const std::size_t close = in_.find('>', word.end);
            const std::size_t end = close == std::string_view::npos ? n : close + 1;
            std::string name = LowerCopy(WordText(word));
            while (!name.empty() && IsSpace(name.back())) name.pop_back();
            EndTag(name, i, end);
            return end;
        }
        const Word word = ReadWord(j);
        const std::string name = LowerCopy(WordText(word));
        j = word.end;
        // Attributes follow a blank after the name; a "/" or a word that is none ends them.
        std::vector<Attribute>& attributes = attributes_;  // reused: no allocation per tag
        attributes.clear();
        if (j < n && IsSpace(in_[j])) {
            while (true) {
                j = SkipSpaces(j);
                if (j >= n || in_[j] == '>' || in_[j] == '/') break;
                const Word key = ReadWord(j);
                if (key.to == key.from) break;
                Attribute a{j, key.from, key.to, 0, 0, 0, false};
                j = SkipSpaces(key.end);
                if (j < n && in_[j] == '=') {
                    const Word value = ReadWord(SkipSpaces(j + 1));
                    a.valueStart = value.from;
                    a.valueEnd = value.to;
                    a.hasValue = value.to > value.from;
                    j = value.end;
                }
                a.end = j;
                attributes.push_back(a);
            }
        }
        bool selfClosed = false;  // "<div/>": Qt closes it at once
        for (; j < n && in_[j] != '>'; ++j)
            if (in_[j] == '/') selfClosed = true;
        const std::size_t end = std::min(j + 1, n);
        if (name.empty()) return end;  // Qt makes no element of it

        // A <style> whose sheet Qt reads: kept, merged into the first or dropped as planned.
        std::optional<StyleBlock> sheet;
        bool drop = false, mergeHere = false;
        if (name == "style" && !selfClosed) {
            sheet = SheetAfter(end);
            if (sheet) {
                const std::size_t number = stylesSeen_++;
                if (Estimating()) facts_->styles.push_back(*sheet);
                drop = plan_.styles == Plan::Styles::kDrop || (Merging() && number > 0);
                mergeHere = Merging() && number == 0;
            }
        }
        const std::string_view id = AttributeValue("id"), classes = AttributeValue("class");
        if (!StartTag(name, i, end, name == "td" || name == "th" ? ColumnSpan() : 0, selfClosed, drop, id, classes)) {
            if (drop && sheet) {
                Replace(end, sheet->to, "");
                return sheet->to;
            }
            return end;
        }
        WriteAttributes(name, i, end);
        if (sheet) WriteSheet(*sheet, mergeHere);
        return end;
    }

    // The value of the tag's attribute of that name (empty when it has none).
    std::string_view AttributeValue(std::string_view attribute) const {
        for (const Attribute& a : attributes_)
            if (a.nameEnd - a.nameStart == attribute.size() &&
                LowerCopy(in_.substr(a.nameStart, attribute.size())) == attribute)
                return in_.substr(a.valueStart, a.valueEnd - a.valueStart);
        return {};
    }

    // Writes the kept start tag's attributes with their lengths bounded (and scaled as
    // planned), class attributes dropped as planned.
    void WriteAttributes(const std::string& name, std::size_t from, std::size_t end) {
        const bool list = IsList(name);
        std::string tag;  // a list's start tag as written out, for the lists that continue it
        std::size_t tagCopied = from;
        const bool dropClasses = plan_.styles == Plan::Styles::kMergeDropClasses && name != "li" && name != "pre";
        for (const Attribute& a : attributes_) {
            const std::size_t length = a.nameEnd - a.nameStart;
            if (length < 4 || length > 11) continue;  // "class", "style" and the length attributes only
            const std::string attribute = LowerCopy(in_.substr(a.nameStart, length));
            std::size_t replaceFrom = a.valueStart, replaceTo = a.valueEnd;
            std::string replacement;
            if (attribute == "class" && dropClasses) {
                replaceFrom = a.start;
                replaceTo = a.end;
            } else if ((attribute == "style" || IsLengthAttribute(attribute)) && a.hasValue) {
                const std::string_view value = in_.substr(a.valueStart, a.valueEnd - a.valueStart);
                const std::optional<std::string> bounded = BoundedLengths(value);
                replacement = bounded ? *bounded : std::string(value);
                if (plan_.lengthScale < 1) {
                    if (attribute == "style")
                        replacement = ScaleBoxLengths(replacement, plan_.lengthScale, true);
                    else if (AddsHeight(name, attribute))
                        replacement = ScaleAttribute(replacement, plan_.lengthScale);
                }
                if (replacement == value) continue;
            } else {
                continue;
            }
            Replace(replaceFrom, replaceTo, replacement);
            if (list) {
                tag.append(in_, tagCopied, replaceFrom - tagCopied);
                tag += replacement;
                tagCopied = replaceTo;
            }
        }
        if (list) {
            tag.append(in_, tagCopied, end - tagCopied);
            lists_.back().tag = std::move(tag);
        }
    }

    // An attribute's numbers times factor (a length of a pixel or more keeps a pixel).
    static std::string ScaleAttribute(const std::string& value, double factor) {
        const double number = AttributeNumber(value);
        if (number <= 0) return value;
        return std::to_string(static_cast<long long>(std::max(1.0, std::floor(number * factor))));
    }

    // The sheet text of a <style> whose start tag ends at from: up to the first markup that
    // is no comment; nothing when that markup is no end tag (Qt then reads no sheet).
    std::optional<StyleBlock> SheetAfter(std::size_t from) const {
        const std::size_t n = in_.size();
        std::size_t k = from;
        while (true) {
            const std::size_t lt = in_.find('<', k);
            if (lt == std::string_view::npos) return std::nullopt;
            const std::size_t j = SkipSpaces(lt + 1);
            if (j < n && in_[j] == '!') {
                const bool comment = in_.compare(j, 3, "!--") == 0;
                const std::size_t end = comment ? in_.find("-->", j + 3) : in_.find('>', j + 1);
                if (end == std::string_view::npos) return std::nullopt;
                k = end + 1;
                continue;
            }
            if (j < n && in_[j] == '/') return StyleBlock{from, lt};
            return std::nullopt;
        }
    }

    // The style sheet as written out: its lengths bounded and scaled as planned.
    std::string SheetText(const StyleBlock& sheet) const {
        const std::string_view text = in_.substr(sheet.from, sheet.to - sheet.from);
        const std::optional<std::string> bounded = BoundedLengths(text);
        std::string out = bounded ? *bounded : std::string(text);
        if (plan_.lengthScale < 1) out = ScaleBoxLengths(out, plan_.lengthScale, false);
        return out;
    }

    // Writes a kept <style>'s sheet (all the sheets of the text, when they merge into it), and
    // adds it to what the estimates know.
    void WriteSheet(const StyleBlock& sheet, bool mergeHere) {
        const std::string_view text = in_.substr(sheet.from, sheet.to - sheet.from);
        if (Estimating()) sheetFacts_.Add(DecodeNumberReferences(text));
        if (mergeHere) {
            std::string merged;
            for (const StyleBlock& block : facts_->styles) {
                if (!merged.empty()) merged += '\n';
                merged += SheetText(block);
            }
            Replace(sheet.from, sheet.to, merged);
            return;
        }
        const std::string out = SheetText(sheet);
        if (out != text) Replace(sheet.from, sheet.to, out);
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

    // The colspan of the tag just read: at least 1 (Qt reads the leading digits).
    double ColumnSpan() const {
        const std::string_view value = AttributeValue("colspan");
        std::size_t k = 0;
        while (k < value.size() && IsSpace(value[k])) ++k;
        double span = 0;
        for (; k < value.size() && IsDigit(value[k]) && span < 1e9; ++k) span = span * 10 + (value[k] - '0');
        return std::max(span, 1.0);
    }

    // Returns whether the tag is kept. span: the columns a cell takes (0 for no cell).
    // closed: the element holds nothing (a void element, or one written "<x/>"); drop: the
    // plan drops it.
    bool StartTag(const std::string& name, std::size_t from, std::size_t to, double span, bool closed, bool drop,
                  std::string_view id, std::string_view classes) {
        if (name == "img") {
            const bool kept = pictures_ < kMaxPictures && paragraphPictures_ < kMaxPicturesPerParagraph;
            if (kept) {
                ++pictures_;
                ++paragraphPictures_;
                if (Estimating()) EstimatePicture();
            } else {
                Replace(from, to, "");
            }
            return kept;
        }
        CloseImplied(name);
        bool kept = !drop && Depth() < plan_.maxDepth;
        if (kept && !lists_.empty()) kept = BoundList(name, from);
        if (!tables_.empty()) CountGrid(name, span);
        if (kept && name == "table") {
            kept = KeepTable(keptTables_ + 1);
        } else if (kept && IsTablePart(name)) {
            kept = tables_.empty() || tables_.back().kept;  // the parts of a dropped table go with it
        }
        if (!kept) Replace(from, to, "");
        if (kept && IsBlock(name)) paragraphPictures_ = 0;
        OpenElement element = Estimating() ? Estimate(name, kept, id, classes) : OpenElement(name, kept);
        if (IsVoid(name)) return kept;
        Push(std::move(element));
        if (closed) Pop();
        return kept;
    }

    // What an element adds to the estimates, and what its content inherits.
    OpenElement Estimate(const std::string& name, bool kept, std::string_view id, std::string_view classes) {
        const OpenElement& parent = Top();
        OpenElement e(name, kept);
        e.hidden = parent.hidden || IsHidden(name);
        e.line = parent.line;
        e.ownLine = parent.ownLine;
        e.keepsLineBreaks = parent.keepsLineBreaks || name == "pre";
        e.path = parent.path;
        e.pathClasses = parent.pathClasses;
        e.pathNamed = parent.pathNamed;
        e.pathNamedClasses = parent.pathNamedClasses;
        if (!kept) return e;

        BoxHeight own;
        const std::string_view style = AttributeValue("style");
        if (!style.empty()) own = ReadBoxHeight(DecodeNumberReferences(style));
        if (name == "table") {
            const double border = AttributeNumber(AttributeValue("border"));
            const double spacing = AttributeNumber(AttributeValue("cellspacing"));
            own.lengths += 2 * border + spacing + AttributeNumber(AttributeValue("height"));
            tableRows_.push_back(2 * AttributeNumber(AttributeValue("cellpadding")) + spacing + 2 * border);
        } else if (name == "tr" && !tableRows_.empty()) {
            own.lengths += tableRows_.back();
        }
        const BoxHeight sheet = sheetFacts_.For(name, id, classes);
        BoxHeight all = own;
        all.Add(sheet);
        e.line.Apply(all);
        e.ownLine.Apply(own);
        e.keepsLineBreaks = e.keepsLineBreaks || all.keepsLineBreaks;
        if (!e.hidden) {
            estimates_.extra += all.lengths;
            estimates_.extraOwn += own.lengths;
            if (StartsLine(name) || name == "br") AddLine(e);
        }

        // Qt selects the style of the element and of each of its ancestors in turn.
        const double classNames =
            classes.empty() ? 0 : 1 + static_cast<double>(std::count(classes.begin(), classes.end(), ' '));
        const double named =
            sheetFacts_.MatchedByName(name) + (id.empty() ? 0 : sheetFacts_.MatchedById(std::string(id)));
        e.path += 1;
        e.pathClasses += classNames;
        e.pathNamed += named;
        e.pathNamedClasses += named * classNames;
        const double sheets = static_cast<double>(sheetFacts_.Sheets()) + 1;  // and Qt's own
        const double everywhere = sheetFacts_.MatchedEverywhere();
        estimates_.work +=
            3 * sheets * e.path + everywhere * (e.path + e.pathClasses) + e.pathNamed + e.pathNamedClasses;
        std::vector<double>& atDepth = estimates_.elementsAtDepth;
        atDepth[std::min(static_cast<std::size_t>(e.path), atDepth.size() - 1)] += 1;
        if (name != "style") {
            estimates_.paths += e.path;
            estimates_.pathClasses += e.pathClasses;
            estimates_.pathNamed += e.pathNamed;
            estimates_.pathNamedClasses += e.pathNamedClasses;
        }
        return e;
    }

    // A picture Qt shows at the height its attributes give (its width, when only that is
    // given, for a square picture); one without either counts as a line.
    void EstimatePicture() {
        if (Top().hidden) return;
        const double height = AttributeNumber(AttributeValue("height"));
        const double width = AttributeNumber(AttributeValue("width"));
        const double shown = height > 0 ? height : width;
        estimates_.lines += 1;
        estimates_.extra += std::max(0.0, shown - kLinePixels);
        estimates_.extraOwn += std::max(0.0, shown - kLinePixels);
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

    void Push(OpenElement element) {
        const std::string& name = element.name;
        const bool kept = element.kept;
        if (kept && IsList(name)) lists_.push_back({stack_.size(), 0, 0, {}});
        ++open_[name];
        if (name == "table") {
            if (mode_ == Mode::kFindFacts) facts_->tables.emplace_back();
            tables_.push_back({tablesSeen_++, kept, 0, {}});
            keptTables_ += kept;
        }
        stack_.push_back(std::move(element));
    }

    void Pop() {
        --open_[stack_.back().name];
        if (stack_.back().name == "table") {
            CloseTable();
            if (Estimating() && stack_.back().kept && !tableRows_.empty()) tableRows_.pop_back();
        }
        if (!lists_.empty() && lists_.back().depth + 1 == stack_.size()) lists_.pop_back();
        stack_.pop_back();
    }

    void CloseTable() {
        OpenTable& table = tables_.back();
        table.facts.end = at_;
        if (mode_ == Mode::kFindFacts) facts_->tables[table.number] = table.facts;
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
        if (mode_ == Mode::kFindFacts) return true;
        const TableFacts* facts = mode_ == Mode::kBoundWithFacts && tablesSeen_ < facts_->tables.size()
                                      ? &facts_->tables[tablesSeen_]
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
        std::size_t start;  // of its name
        std::size_t nameStart, nameEnd, valueStart, valueEnd;
        std::size_t end;  // after it (and the closing quote of its value)
        bool hasValue;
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
    Facts* facts_;
    Plan plan_;
    std::vector<OpenList> lists_;  // open lists, innermost last
    std::vector<OpenTable> tables_;  // open tables, innermost last
    std::size_t tablesSeen_ = 0;     // table start tags so far
    std::size_t stylesSeen_ = 0;     // <style> elements with a sheet so far
    std::size_t at_ = 0;             // where the markup being read begins
    bool needsTableFacts_ = false;
    bool changed_ = false;
    std::size_t copied_ = 0;  // input up to here is in the output
    OpenElement root_;        // what the text outside every element inherits
    std::vector<OpenElement> stack_;
    std::unordered_map<std::string, int> open_;  // open elements by name
    int keptTables_ = 0;
    double tableWork_ = 0;  // the weight that kept tables past kFreeTableDepth add
    int pictures_ = 0;
    int paragraphPictures_ = 0;
    // Estimates.
    StyleSheetFacts sheetFacts_;
    Estimates estimates_;
    std::vector<double> tableRows_;  // per open kept table: the height each row adds
    double textCharacters_ = 0;
};

// Writes the bounded text into out; false when the text needs no change. Most bodies are
// read once; one with a table past kFreeTableDepth or a sparse table, or one whose height or
// style work is past its budget, is read first for the facts and then written out.
bool Bound(std::string_view html, std::string& out) {
    Facts facts;
    Bounder first(html, out, Bounder::Mode::kBound, facts, Plan{});
    const bool changed = first.Run();
    if (!first.NeedsTableFacts() && !first.Decide().Changes()) return changed;
    out.clear();
    std::string none;
    Bounder finder(html, none, Bounder::Mode::kFindFacts, facts, Plan{});
    finder.Run();
    return Bounder(html, out, Bounder::Mode::kBoundWithFacts, facts, finder.Decide()).Run();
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
