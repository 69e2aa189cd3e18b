#include "viewer/htmlpieces.h"

#include <algorithm>
#include <cstring>

namespace {

// An element re-opened at every later piece must not grow without end in a text that
// opens and never closes.
constexpr std::size_t kMaxOpen = 64;
// Style sheets repeated in front of every piece: beyond this their cost would outgrow the
// pieces themselves.
constexpr std::size_t kMaxStyles = 256 * 1024;
// Qt builds a list in time that grows with the square of its items (each item it adds
// touches every item of its list): a piece holds at most this many list items.
constexpr int kMaxListItems = 256;
// A run of text is looked at in stretches of at most this much, so that cutting a text of
// megabytes without a tag does not read it to its end for every piece.
constexpr std::size_t kMaxTextToken = 1024 * 1024;

enum class Kind { Text, Start, End, Other, Raw };

struct Token {
    Kind kind = Kind::Text;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string name;  // lower case, for Start, End and Raw
    bool selfClosing = false;
};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameChar(char c) { return IsLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool IsVoid(std::string_view name) {
    return OneOf(name, {"area", "base", "basefont", "br", "col", "embed", "frame", "hr", "img", "input", "isindex",
                        "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

// Elements that start and end a block of their own.
bool IsBlock(std::string_view name) {
    return OneOf(name, {"address", "article", "aside", "blockquote", "body", "caption", "center", "dd",  "dir",
                        "div",     "dl",      "dt",    "fieldset",   "figcaption", "figure", "footer", "form", "h1",
                        "h2",      "h3",      "h4",    "h5",         "h6",   "header", "hr",     "li",   "main",
                        "menu",    "nav",     "ol",    "p",          "pre",  "section", "table", "tbody", "td",
                        "tfoot",   "th",      "thead", "tr",         "ul"});
}

// Elements that a paragraph start closes when a paragraph is open.
bool ClosesParagraph(std::string_view name) {
    return name != "li" && name != "dd" && name != "dt" && name != "td" && name != "th" && name != "tr" &&
           name != "caption" && name != "tbody" && name != "thead" && name != "tfoot" && name != "body" &&
           IsBlock(name);
}

// Elements cut apart badly: a table or list split between pieces becomes two.
bool IsStructure(std::string_view name) {
    return OneOf(name, {"table", "tr", "td", "th", "thead", "tbody", "tfoot", "caption", "ul", "ol", "dl", "li", "dt",
                        "dd", "pre", "select", "option", "textarea", "dir", "menu"});
}

bool IsListItem(std::string_view name) { return name == "li" || name == "dt" || name == "dd"; }

bool IsListPart(std::string_view name) {
    return IsListItem(name) || OneOf(name, {"ul", "ol", "dl", "dir", "menu"});
}

bool IsTablePart(std::string_view name) {
    return OneOf(name, {"table", "tr", "td", "th", "thead", "tbody", "tfoot", "caption"});
}

bool IsRawText(std::string_view name) { return OneOf(name, {"script", "style", "title", "textarea", "xmp"}); }

std::size_t FindText(std::string_view s, std::string_view what, std::size_t from) {
    const std::size_t at = s.find(what, from);
    return at == std::string_view::npos ? s.size() : at;
}

// The end of "</name ...>" at or after from, ignoring case; the end of the text if none.
std::size_t RawTextEnd(std::string_view s, std::string_view name, std::size_t from) {
    for (std::size_t i = from; (i = s.find("</", i)) != std::string_view::npos; i += 2) {
        bool match = i + 2 + name.size() <= s.size();
        for (std::size_t k = 0; match && k < name.size(); ++k) match = Lower(s[i + 2 + k]) == name[k];
        if (match && (i + 2 + name.size() == s.size() || !IsNameChar(s[i + 2 + name.size()]))) {
            const std::size_t gt = s.find('>', i);
            return gt == std::string_view::npos ? s.size() : gt + 1;
        }
    }
    return s.size();
}

// Whether a "<" at i opens markup (a tag, an end tag, a comment or a declaration).
bool OpensMarkup(std::string_view s, std::size_t i) {
    if (i + 1 >= s.size()) return false;
    const char c = s[i + 1];
    if (IsLetter(c) || c == '!' || c == '?') return true;
    return c == '/' && i + 2 < s.size() && IsLetter(s[i + 2]);
}

Token NextToken(std::string_view s, std::size_t i) {
    Token t;
    t.begin = i;
    if (s[i] != '<' || !OpensMarkup(s, i)) {
        const std::size_t limit = std::min(s.size(), i + kMaxTextToken);
        std::size_t j = i + 1;
        for (;;) {
            const void* lt = j < limit ? std::memchr(s.data() + j, '<', limit - j) : nullptr;
            if (!lt) {
                j = limit;
                break;
            }
            j = static_cast<std::size_t>(static_cast<const char*>(lt) - s.data());
            if (OpensMarkup(s, j)) break;
            ++j;
        }
        t.kind = Kind::Text;
        t.end = j;
        return t;
    }
    if (s.compare(i, 4, "<!--") == 0) {
        t.kind = Kind::Other;
        t.end = std::min(s.size(), FindText(s, "-->", i + 4) + 3);
        return t;
    }
    if (s[i + 1] == '!' || s[i + 1] == '?') {
        t.kind = Kind::Other;
        t.end = std::min(s.size(), FindText(s, ">", i) + 1);
        return t;
    }
    const bool closing = s[i + 1] == '/';
    std::size_t j = i + (closing ? 2 : 1);
    while (j < s.size() && IsNameChar(s[j])) t.name += Lower(s[j++]);
    if (closing) {
        t.kind = Kind::End;
        t.end = std::min(s.size(), FindText(s, ">", j) + 1);
        return t;
    }
    // Attributes: a quote right after "=" runs to its partner, and a ">" inside it does not
    // end the tag.
    bool afterEquals = false;
    t.end = s.size();
    while (j < s.size()) {
        const char c = s[j];
        if (c == '>') {
            t.end = j + 1;
            break;
        }
        if ((c == '"' || c == '\'') && afterEquals) {
            const std::size_t close = s.find(c, j + 1);
            if (close == std::string_view::npos) break;
            j = close + 1;
            afterEquals = false;
            continue;
        }
        if (!IsSpace(c)) afterEquals = c == '=';
        ++j;
    }
    t.selfClosing = t.end >= 2 && s[t.end - 1] == '>' && s[t.end - 2] == '/';
    t.kind = Kind::Start;
    if (IsRawText(t.name) && !t.selfClosing) {
        t.kind = Kind::Raw;
        t.end = RawTextEnd(s, t.name, t.end);
    } else if (t.name == "plaintext") {
        t.kind = Kind::Raw;
        t.end = s.size();
    }
    return t;
}

// A cut in a run of text without white space: not inside a UTF-8 character, and not inside
// an entity (an "&" not yet followed by its ";"). It may fall at from, the start of the run.
std::size_t HardCut(std::string_view s, std::size_t from, std::size_t at) {
    std::size_t cut = at;
    while (cut > from && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    const std::size_t look = cut > from + 32 ? cut - 32 : from;
    for (std::size_t k = cut; k > look; --k) {
        if (s[k - 1] == ';') break;
        if (s[k - 1] == '&') {
            cut = k - 1;
            break;
        }
    }
    return cut;
}

}  // namespace

HtmlPieceCutter::HtmlPieceCutter(std::string_view html, std::size_t pieceBytes)
    : html_(html), pieceBytes_(std::max<std::size_t>(pieceBytes, 1)) {}

int HtmlPieceCutter::Find(std::string_view name, std::initializer_list<std::string_view> stopAt) const {
    for (std::size_t i = open_.size(); i-- > 0;) {
        if (open_[i].name == name) return static_cast<int>(i);
        if (OneOf(open_[i].name, stopAt)) return -1;
    }
    return -1;
}

void HtmlPieceCutter::PopTo(std::size_t index) { open_.resize(std::min(index, open_.size())); }

bool HtmlPieceCutter::StructureOpen() const {
    return std::any_of(open_.begin(), open_.end(), [](const Open& o) { return IsStructure(o.name); });
}

bool HtmlPieceCutter::InList() const {
    for (std::size_t i = open_.size(); i-- > 0;)
        if (IsStructure(open_[i].name)) return IsListPart(open_[i].name);
    return false;
}

bool HtmlPieceCutter::TableOpen() const {
    return std::any_of(open_.begin(), open_.end(), [](const Open& o) { return IsTablePart(o.name); });
}

void HtmlPieceCutter::StartTag(const std::string& name, std::size_t begin, std::size_t end) {
    // What HTML closes by itself when this element starts.
    if (!open_.empty() && open_.back().name == "head" &&
        !OneOf(name, {"title", "meta", "link", "style", "script", "base", "noscript"}))
        open_.pop_back();
    if (!open_.empty() && open_.back().name == "p" && ClosesParagraph(name)) open_.pop_back();
    int at = -1;
    if (name == "li")
        at = Find("li", {"ul", "ol", "dir", "menu", "table"});
    else if (name == "dt" || name == "dd")
        at = std::max(Find("dt", {"dl", "table"}), Find("dd", {"dl", "table"}));
    else if (name == "tr")
        at = Find("tr", {"table"});
    else if (name == "td" || name == "th")
        at = std::max(Find("td", {"tr", "table"}), Find("th", {"tr", "table"}));
    else if (name == "thead" || name == "tbody" || name == "tfoot")
        at = std::max({Find("thead", {"table"}), Find("tbody", {"table"}), Find("tfoot", {"table"})});
    else if (name == "option")
        at = Find("option", {"select"});
    else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6' && !open_.empty() &&
             open_.back().name.size() == 2 && open_.back().name[0] == 'h')
        at = static_cast<int>(open_.size()) - 1;
    if (at >= 0) PopTo(static_cast<std::size_t>(at));
    if (!IsVoid(name) && open_.size() < kMaxOpen) open_.push_back({name, begin, end});
}

void HtmlPieceCutter::EndTag(const std::string& name) {
    for (std::size_t i = open_.size(); i-- > 0;)
        if (open_[i].name == name) {
            PopTo(i);
            return;
        }
}

HtmlPiece HtmlPieceCutter::Next() {
    HtmlPiece piece;
    piece.begin = pos_;
    piece.insideBlock = continues_;
    continues_ = false;
    if (started_) {
        piece.styles = styles_;
        for (const Open& o : open_) {
            if (o.name == "html" || o.name == "head") continue;
            if (o.name == "body") piece.bodyIndex = static_cast<int>(piece.reopen.size());
            piece.reopen.emplace_back(html_.substr(o.tagBegin, o.tagEnd - o.tagBegin));
        }
    }
    started_ = true;

    const std::size_t n = html_.size();
    const std::size_t blockAt = pos_ + pieceBytes_;  // no piece ends before this
    int listItems = 0;
    bool betweenBlocks = false;  // the position before the next token lies between two blocks
    bool afterBreak = false;     // ... or right after a <br> or white space
    bool blockJustOpened = false;

    while (pos_ < n) {
        const Token t = NextToken(html_, pos_);
        // How long the piece may grow before it is cut between blocks, inside a paragraph
        // (after a <br> or white space), or anywhere: a table or list is cut only when it
        // is much longer than a piece.
        const bool structure = pos_ >= blockAt && StructureOpen();
        const std::size_t betweenBlocksAt = piece.begin + (structure ? 8 : 1) * pieceBytes_;
        const std::size_t inBlockAt = piece.begin + (structure ? 8 : 3) * pieceBytes_;
        const std::size_t hardAt = piece.begin + (structure ? 9 : 4) * pieceBytes_;
        // A list is cut between two items like any paragraphs (the lists are joined again),
        // and always before it grows past the items a piece may hold; not a list inside a
        // table, unless it must.
        if (pos_ > piece.begin && t.kind == Kind::Start && IsListItem(t.name) && InList() &&
            (listItems >= kMaxListItems || (pos_ >= blockAt && !TableOpen())))
            break;
        if (pos_ > piece.begin && pos_ >= blockAt) {
            const bool beforeBlock = t.kind == Kind::Start && IsBlock(t.name) && !blockJustOpened;
            const bool betweenCells = !open_.empty() && open_.back().name == "tr";  // rows are better
            if ((betweenBlocks || beforeBlock) && !betweenCells && pos_ >= betweenBlocksAt) break;
            if ((afterBreak && pos_ >= inBlockAt) || pos_ >= hardAt) {
                continues_ = true;
                break;
            }
        }
        // A cut inside a run of text that goes on well past where the piece may end: after
        // white space, or where it must. (A short run is left whole: a <br> or a blank
        // between tags is a better place, and comes soon.)
        if (t.kind == Kind::Text && t.end > inBlockAt + pieceBytes_ / 2) {
            std::size_t cut = std::string_view::npos;
            for (std::size_t k = std::max(pos_, inBlockAt); k < t.end; ++k)
                if (IsSpace(html_[k])) {
                    cut = k + 1;
                    break;
                }
            if (cut == std::string_view::npos && t.end > hardAt) cut = HardCut(html_, std::max(pos_, piece.begin), hardAt);
            if (cut != std::string_view::npos && cut > piece.begin && cut < t.end) {
                pos_ = cut;
                continues_ = true;
                break;
            }
        }
        switch (t.kind) {
        case Kind::Text: {
            bool blank = true;
            for (std::size_t k = t.begin; blank && k < t.end; ++k) blank = IsSpace(html_[k]);
            if (!blank) {
                betweenBlocks = blockJustOpened = false;
                afterBreak = IsSpace(html_[t.end - 1]);
            }
            break;
        }
        case Kind::Start:
            StartTag(t.name, t.begin, t.end);
            if (IsListItem(t.name)) ++listItems;
            afterBreak = t.name == "br" || (afterBreak && !IsBlock(t.name));
            betweenBlocks = t.name == "hr";
            blockJustOpened = IsBlock(t.name) && t.name != "hr" && !t.selfClosing;
            if (t.selfClosing && !IsVoid(t.name) && !open_.empty() && open_.back().name == t.name) open_.pop_back();
            break;
        case Kind::End:
            EndTag(t.name);
            betweenBlocks = IsBlock(t.name);
            if (betweenBlocks) afterBreak = false;
            blockJustOpened = false;
            break;
        case Kind::Raw:
            if (t.name == "style" && styles_.size() + (t.end - t.begin) <= kMaxStyles)
                styles_.append(html_.substr(t.begin, t.end - t.begin));
            break;
        case Kind::Other:
            break;
        }
        pos_ = t.end;
    }
    TakeEndTags();
    piece.end = pos_;
    return piece;
}

void HtmlPieceCutter::TakeEndTags() {
    // End tags of open elements right after a cut go with the piece before it (with the
    // white space between them). At the start of the next piece they would close elements
    // that were just re-opened there, empty, and after an empty element Qt goes on with the
    // paragraph before it instead of starting a new one: the text after the cut would run
    // into that paragraph.
    const bool pre = std::any_of(open_.begin(), open_.end(), [](const Open& o) { return o.name == "pre"; });
    for (std::size_t at = pos_; at < html_.size();) {
        const Token t = NextToken(html_, at);
        if (t.kind == Kind::Text) {
            bool blank = !pre && t.end - t.begin <= 256;
            for (std::size_t k = t.begin; blank && k < t.end; ++k) blank = IsSpace(html_[k]);
            if (!blank) return;
            at = t.end;
            continue;
        }
        if (t.kind != Kind::End ||
            std::none_of(open_.begin(), open_.end(), [&](const Open& o) { return o.name == t.name; }))
            return;
        EndTag(t.name);
        if (IsBlock(t.name)) continues_ = false;  // the cut now falls after the paragraph
        at = pos_ = t.end;
    }
}

std::size_t HtmlTextBytes(std::string_view html) {
    std::size_t bytes = 0;
    for (std::size_t pos = 0; pos < html.size();) {
        const Token t = NextToken(html, pos);
        if (t.kind == Kind::Text) bytes += t.end - t.begin;
        pos = t.end;
    }
    return bytes;
}
