#include "viewer/bodydisplay/htmlcuts.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace {

constexpr int kDeepestClose = 64;
constexpr std::size_t kDeepestOpen = 4096;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':' ||
           c == '_';
}

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that never hold content.
bool IsVoid(std::string_view name) {
    return OneOf(name, {"br", "img", "hr", "meta", "input", "col", "area", "wbr", "param", "source", "embed", "track",
                        "basefont", "frame", "keygen"});
}

// Elements whose content is read as text up to their end tag (or taken so, to be safe).
bool IsRawText(std::string_view name) {
    return OneOf(name, {"script", "style", "textarea", "xmp", "title", "plaintext", "noscript", "iframe", "noembed",
                        "noframes"});
}

// Top-level blocks a piece may start with.
bool IsCutBlock(std::string_view name) {
    return OneOf(name, {"div", "p", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "blockquote", "center"});
}

// Elements that make a first block Qt reads differently when a piece starts with it.
bool StartsOwnStructure(std::string_view name) {
    return OneOf(name, {"table", "ul", "ol", "dl", "li", "dd", "dt", "dir", "menu", "hr", "tr", "td", "th",
                        "thead", "tbody", "tfoot", "caption"});
}

bool IsTablePart(std::string_view name) {
    return OneOf(name, {"table", "tr", "td", "th", "thead", "tbody", "tfoot", "caption", "colgroup"});
}

// Whether the end tag of an element around inner closes inner too: paragraphs and items
// always, the parts of a table for the table's tags. (Qt keeps inline markup such as an
// unclosed <b> going past the end of the element around it.)
bool ClosesByItself(std::string_view inner, std::string_view endTag) {
    return OneOf(inner, {"p", "li", "dt", "dd"}) || (IsTablePart(inner) && IsTablePart(endTag));
}

// Attributes of html and body that no content inherits.
bool IsHarmlessRootAttribute(std::string_view name) {
    return OneOf(name, {"bgcolor", "lang", "xml:lang", "xmlns", "link", "vlink", "alink", "leftmargin", "topmargin",
                        "rightmargin", "bottommargin", "marginwidth", "marginheight"}) ||
           name.substr(0, 6) == "xmlns:";
}

struct Tag {
    std::string name;  // lower case; empty for a comment or a declaration
    bool end = false;
    bool selfClosing = false;
    std::size_t begin = 0;       // at "<"
    std::size_t attributes = 0;  // where the attributes begin
    std::size_t after = 0;       // after ">"; npos when the text ends inside the tag
};

// The tag (or comment, or declaration) that begins with the "<" at begin; name empty and
// after == begin + 1 when that "<" starts no tag (it is text).
Tag ReadTag(std::string_view s, std::size_t begin) {
    Tag tag;
    tag.begin = begin;
    std::size_t i = begin + 1;
    if (s.substr(i, 3) == "!--") {
        const std::size_t close = s.find("-->", i + 3);
        tag.after = close == std::string_view::npos ? std::string_view::npos : close + 3;
        return tag;
    }
    if (i < s.size() && (s[i] == '!' || s[i] == '?')) {
        const std::size_t close = s.find('>', i);
        tag.after = close == std::string_view::npos ? std::string_view::npos : close + 1;
        return tag;
    }
    if (i < s.size() && s[i] == '/') {
        tag.end = true;
        ++i;
    }
    const std::size_t nameBegin = i;
    while (i < s.size() && IsNameChar(s[i])) tag.name += Lower(s[i++]);
    const bool letter = i > nameBegin && Lower(s[nameBegin]) >= 'a' && Lower(s[nameBegin]) <= 'z';
    if (!letter) {
        tag.name.clear();
        tag.after = begin + 1;  // a "<" of the text
        return tag;
    }
    tag.attributes = i;
    char quote = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            tag.selfClosing = i > tag.attributes && s[i - 1] == '/';
            tag.after = i + 1;
            return tag;
        }
    }
    tag.after = std::string_view::npos;
    return tag;
}

// Whether every attribute of the tag is one that no content inherits.
bool OnlyHarmlessAttributes(std::string_view s, const Tag& tag) {
    std::size_t i = tag.attributes;
    const std::size_t end = tag.after - 1;
    while (i < end) {
        if (IsSpace(s[i]) || s[i] == '/') {
            ++i;
            continue;
        }
        std::string name;
        while (i < end && !IsSpace(s[i]) && s[i] != '=' && s[i] != '/') name += Lower(s[i++]);
        if (!IsHarmlessRootAttribute(name)) return false;
        while (i < end && IsSpace(s[i])) ++i;
        if (i < end && s[i] == '=') {
            ++i;
            while (i < end && IsSpace(s[i])) ++i;
            if (i < end && (s[i] == '"' || s[i] == '\'')) {
                const char quote = s[i++];
                while (i < end && s[i] != quote) ++i;
                ++i;
            } else {
                while (i < end && !IsSpace(s[i])) ++i;
            }
        }
    }
    return true;
}

// Whether nothing but white space stands between the start tag and the next tag, which is
// an end tag.
bool EmptyElement(std::string_view s, const Tag& tag) {
    std::size_t i = tag.after;
    while (i < s.size() && IsSpace(s[i])) ++i;
    return i + 1 >= s.size() || (s[i] == '<' && s[i + 1] == '/');
}

// Whether the block that starts at tag begins with text or a picture (inside any blocks and
// inline markup that start with it).
bool StartsWithPlainLine(std::string_view s, Tag tag) {
    for (int depth = 0; depth < 32; ++depth) {
        std::size_t i = tag.after;
        while (i < s.size() && IsSpace(s[i])) ++i;
        if (i >= s.size()) return false;
        if (s[i] != '<') return true;  // text
        tag = ReadTag(s, i);
        if (tag.after == std::string_view::npos || tag.name.empty() || tag.end)
            return tag.name.empty() && tag.after == i + 1;  // a "<" of the text
        if (tag.name == "img") return true;
        if (StartsOwnStructure(tag.name) || IsVoid(tag.name) || IsRawText(tag.name)) return false;
        // A block or inline markup: what starts inside it decides.
    }
    return false;
}

// Whether the list that starts at tag begins with an item that begins with text or a
// picture (inside inline markup only).
bool StartsWithPlainItem(std::string_view s, const Tag& tag) {
    std::size_t i = tag.after;
    while (i < s.size() && IsSpace(s[i])) ++i;
    if (i >= s.size() || s[i] != '<') return false;
    const Tag item = ReadTag(s, i);
    if (item.after == std::string_view::npos || item.end || item.name != "li") return false;
    i = item.after;
    while (i < s.size() && IsSpace(s[i])) ++i;
    if (i < s.size() && s[i] == '<' && IsCutBlock(ReadTag(s, i).name)) return false;
    return StartsWithPlainLine(s, item);
}

bool IsList(std::string_view name) { return name == "ul" || name == "ol"; }

}  // namespace

HtmlCuts TopLevelCuts(std::string_view s, std::size_t pieceBytes) {
    HtmlCuts result;
    std::vector<std::size_t>& cuts = result.at;
    // What a top-level element holds, as far as a cut after it goes.
    enum class Kind {
        kOther,
        kLines,  // a block of lines of text (and inline markup) only
        kItems,  // a list of items of lines only
    };
    struct Open {
        std::string name;
        Kind kind;
    };
    std::vector<Open> open;
    std::size_t last = 0;
    // Since the last top-level block of lines (or list of such items) ended, nothing but
    // white space (and comments) came: Qt reads a block after it (a list directly after
    // it) as it does after any paragraph (any list). After other things (loose text, an empty
    // block, a rule, a table) its reading of the next block depends on them.
    Kind after = Kind::kOther;
    // Where the last top-level element ended. Qt adds white space after a list to its last
    // item when the list ends the text, and drops it before a list: a list follows a list
    // directly at a cut.
    std::size_t closed = 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t lt = s.find('<', i);
        if (open.empty())
            for (std::size_t k = i; k < std::min(lt, s.size()) && after != Kind::kOther; ++k)
                if (!IsSpace(s[k])) after = Kind::kOther;
        if (lt == std::string_view::npos) break;
        const Tag tag = ReadTag(s, lt);
        if (tag.after == std::string_view::npos) break;  // the text ends inside a tag
        i = tag.after;
        if (tag.name.empty()) {
            if (tag.after == lt + 1 && open.empty()) after = Kind::kOther;  // a "<" of the text
            continue;
        }
        const std::string& name = tag.name;
        if (OneOf(name, {"style", "link", "base"})) return {};
        if (tag.end) {
            // It closes the innermost element of its name when only elements it closes as
            // well stand inside that; any other end tag is taken to close nothing, which only
            // leaves fewer cuts.
            // (Looked for a few levels deep only, so that thousands of unclosed paragraphs
            // cost no time.)
            auto it = open.rbegin();
            for (int depth = 0; it != open.rend() && it->name != name && ClosesByItself(it->name, name); ++depth)
                it = depth < kDeepestClose ? std::next(it) : open.rend();
            if (it != open.rend() && it->name == name) {
                Kind kind = open.front().kind;
                // White space after the last item's end tag: Qt adds it to the item when the
                // list ends the text, and drops it before a list.
                if (kind == Kind::kItems && open.size() == 1 && lt > 0 && IsSpace(s[lt - 1])) kind = Kind::kOther;
                open.erase(std::next(it).base(), open.end());
                if (open.empty()) {
                    after = kind;
                    closed = tag.after;
                }
            }
            continue;
        }
        if (name == "html" || name == "body") {
            if (!OnlyHarmlessAttributes(s, tag) || !cuts.empty()) return {};
            result.opening += s.substr(tag.begin, tag.after - tag.begin);
            if (name == "body" && (open.empty() || (open.size() == 1 && open.front().name == "head"))) open.clear();
            continue;
        }
        if (IsRawText(name)) {
            if (open.empty()) after = Kind::kOther;
            if (tag.selfClosing) continue;
            // Skip to its end tag; without one the rest of the text is its content.
            std::size_t k = tag.after;
            for (;;) {
                k = s.find("</", k);
                if (k == std::string_view::npos) return result;
                std::size_t n = 0;
                while (n < name.size() && k + 2 + n < s.size() && Lower(s[k + 2 + n]) == name[n]) ++n;
                if (n == name.size() && (k + 2 + n >= s.size() || !IsNameChar(s[k + 2 + n]))) break;
                k += 2;
            }
            const std::size_t close = s.find('>', k);
            if (close == std::string_view::npos) return result;
            i = close + 1;
            continue;
        }
        // An item directly inside an item closes it (Qt nests no item in another).
        if (name == "li" && !open.empty() && open.back().name == "li") open.pop_back();
        // A block inside, a list, table or rule, or an empty anchor (whose name Qt gives to
        // the next block): Qt's reading after it depends on it. A list of lines holds items
        // directly and nothing else.
        const bool item = name == "li" && open.size() == 1 && open.front().kind == Kind::kItems;
        if (!open.empty() && !item &&
            (IsCutBlock(name) || StartsOwnStructure(name) || (name == "a" && EmptyElement(s, tag))))
            open.front().kind = Kind::kOther;
        Kind kind = Kind::kOther;
        if (open.empty()) {
            if (IsCutBlock(name) && StartsWithPlainLine(s, tag))
                kind = Kind::kLines;
            else if (IsList(name) && StartsWithPlainItem(s, tag))
                kind = Kind::kItems;
            if (kind != Kind::kOther && after == kind && (kind == Kind::kLines || lt == closed) &&
                lt - last >= pieceBytes) {
                cuts.push_back(lt);
                last = lt;
            }
            after = Kind::kOther;
        }
        if (!IsVoid(name) && !tag.selfClosing) {
            if (open.size() >= kDeepestOpen) return result;  // nothing ends so deep a nesting soon
            open.push_back({name, kind});
        }
    }
    return result;
}
