#include "mime/lines.h"

#include "mime/headertext.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mime {

// Shared storage of one or more lists: the views, the bytes they point into
// (a whole text taken over by SetText, and chunks holding lines added one by
// one) and the other blocks whose bytes some of the views point into.
// The keep list is flat (a block never keeps a block that keeps others), so
// releasing a block never recurses deeper than one level.
struct TLineList::Block {
    // The lines, in one of two forms. A split text keeps only where each line
    // starts (its offset from textBegin) and, after the last one, where the
    // text the lines cover ends: 4 bytes a line, however short the lines are.
    // Views (16 bytes a line) are made once lines are added or inserted.
    std::vector<std::string_view> views;
    std::vector<std::uint32_t> starts;
    // The text SetText split, in one of two forms, and the part of it that
    // the lines cover (a NUL may end it early).
    std::string buffer;
    TFileBytes file;
    const char* textBegin = nullptr;
    const char* textEnd = nullptr;
    // views[0, split) are the consecutive lines of that text, as long as no
    // line was inserted before them (Insert clears split). Among them, the
    // indexes of the lines that begin with "--" (delimiter lines) and with
    // "begin " in any letter case (the start of an inline UU file), noted
    // while splitting, when the bytes are at hand.
    std::size_t split = 0;
    std::vector<std::size_t> dashLines;
    std::vector<std::size_t> beginLines;
    std::vector<std::unique_ptr<char[]>> chunks;
    std::size_t chunkUsed = 0;
    std::size_t chunkSize = 0;
    std::vector<std::shared_ptr<Block>> keep;

    std::size_t Size() const { return starts.empty() ? views.size() : starts.size() - 1; }

    std::string_view Line(std::size_t k) const {
        if (starts.empty()) return views[k];
        const char* const from = textBegin + starts[k];
        const char* to = textBegin + starts[k + 1];
        // Up to the next line's start, less the line end before it.
        if (to > from && to[-1] == '\n') {
            --to;
            if (to > from && to[-1] == '\r') --to;
        } else if (to > from && to[-1] == '\r') {
            --to;
        }
        return {from, static_cast<std::size_t>(to - from)};
    }

    // Gives the lines their views, so that lines can be added or inserted.
    void MakeViews() {
        if (starts.empty()) return;
        std::vector<std::string_view> made;
        made.reserve(Size());
        for (std::size_t k = 0; k < Size(); ++k) made.push_back(Line(k));
        views = std::move(made);
        starts = {};
    }

    std::string_view Store(std::string_view line) {
        if (line.empty()) return {};
        // Chunks start small and double: a message has a list per part for
        // its few header lines, and a part count in the hundred thousands
        // must not cost a full chunk each. The bytes are written before they
        // are read, so the chunk is left uninitialised.
        constexpr std::size_t kFirstChunk = 256;
        constexpr std::size_t kMaxChunk = 64 * 1024;
        if (chunks.empty() || chunkSize - chunkUsed < line.size()) {
            const std::size_t grown = chunks.empty() ? kFirstChunk : std::min(kMaxChunk, chunkSize * 2);
            const std::size_t size = std::max(grown, line.size());
            chunks.push_back(std::make_unique_for_overwrite<char[]>(size));
            chunkSize = size;
            chunkUsed = 0;
        }
        char* dest = chunks.back().get() + chunkUsed;
        std::memcpy(dest, line.data(), line.size());
        chunkUsed += line.size();
        return {dest, line.size()};
    }
};

namespace {

bool IsWhite(char c) { return IsWhiteSpaceByte(c); }
std::string_view RightTrimmed(std::string_view s) { return RightTrimmedView(s); }
bool StartsWithNoCase(std::string_view text, std::string_view prefix) { return StartsWithTextAscii(text, prefix); }

// The prefix whose lines a split notes besides delimiter lines.
constexpr std::string_view kBegin = "begin ";

}  // namespace

TLineList::TLineList(std::initializer_list<std::string_view> lines) {
    for (std::string_view line : lines) Add(line);
}

TLineList::TLineList(TLineList&& other) noexcept
    : FBlock(std::move(other.FBlock)), FFirst(other.FFirst), FCount(other.FCount) {
    other.FFirst = other.FCount = 0;
}

TLineList& TLineList::operator=(TLineList&& other) noexcept {
    if (this != &other) {
        FBlock = std::move(other.FBlock);
        FFirst = other.FFirst;
        FCount = other.FCount;
        other.FFirst = other.FCount = 0;
    }
    return *this;
}

std::string_view TLineList::const_iterator::operator*() const { return FBlock->Line(FIndex); }

TLineList::const_iterator TLineList::begin() const { return const_iterator(FBlock.get(), FFirst); }

std::string_view TLineList::At(std::size_t index) const {
    if (index >= FCount) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return (*this)[index];
}

void TLineList::KeepAlive(Block& target, const std::shared_ptr<Block>& source) const {
    auto add = [&target](const std::shared_ptr<Block>& b) {
        if (b.get() == &target) return;
        for (const auto& k : target.keep)
            if (k == b) return;
        target.keep.push_back(b);
    };
    add(source);
    for (const auto& k : source->keep) add(k);
}

TLineList::Block& TLineList::Writable() {
    if (FBlock && FBlock.use_count() == 1 && FFirst + FCount == FBlock->Size()) {
        FBlock->MakeViews();
        return *FBlock;
    }
    auto fresh = std::make_shared<Block>();
    if (FBlock && FCount > 0) {
        fresh->views.reserve(FCount);
        fresh->views.assign(begin(), end());
        KeepAlive(*fresh, FBlock);
    }
    FBlock = std::move(fresh);
    FFirst = 0;
    return *FBlock;
}

void TLineList::Add(std::string_view line) {
    Block& b = Writable();
    b.views.push_back(b.Store(line));
    ++FCount;
}

void TLineList::Insert(std::size_t index, std::string_view line) {
    if (index > FCount) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    Block& b = Writable();
    std::string_view stored = b.Store(line);
    b.split = 0;
    b.views.insert(b.views.begin() + static_cast<std::ptrdiff_t>(FFirst + index), stored);
    ++FCount;
}

void TLineList::Clear() {
    FBlock.reset();
    FFirst = FCount = 0;
}

void TLineList::AppendFrom(const TLineList& source, std::size_t first, std::size_t count) {
    if (first > source.FCount || count > source.FCount - first)
        throw std::out_of_range("List range out of bounds");
    if (count == 0) return;
    if (FCount == 0) {
        *this = source.Slice(first, count);
        return;
    }
    // Hold the source's views and storage before this list changes: the
    // source may be this list itself.
    std::shared_ptr<Block> src = source.FBlock;
    std::vector<std::string_view> picked(source.begin() + static_cast<std::ptrdiff_t>(first),
                                         source.begin() + static_cast<std::ptrdiff_t>(first + count));
    Block& b = Writable();
    b.views.insert(b.views.end(), picked.begin(), picked.end());
    KeepAlive(b, src);
    FCount += count;
}

void TLineList::AppendRightTrimmedFrom(const TLineList& source, std::size_t first, std::size_t count) {
    if (first > source.FCount || count > source.FCount - first)
        throw std::out_of_range("List range out of bounds");
    if (count == 0) return;
    auto from = source.begin() + static_cast<std::ptrdiff_t>(first);
    bool alreadyTrimmed = std::all_of(from, from + static_cast<std::ptrdiff_t>(count),
                                      [](std::string_view s) { return s.empty() || !IsWhite(s.back()); });
    if (alreadyTrimmed) {
        AppendFrom(source, first, count);
        return;
    }
    std::shared_ptr<Block> src = source.FBlock;
    std::vector<std::string_view> picked;
    picked.reserve(count);
    for (auto it = from; it != from + static_cast<std::ptrdiff_t>(count); ++it) picked.push_back(RightTrimmed(*it));
    Block& b = Writable();
    b.views.insert(b.views.end(), picked.begin(), picked.end());
    KeepAlive(b, src);
    FCount += count;
}

TLineList TLineList::Slice(std::size_t first, std::size_t count) const {
    if (first > FCount || count > FCount - first) throw std::out_of_range("List range out of bounds");
    TLineList result;
    if (count == 0) return result;
    result.FBlock = FBlock;
    result.FFirst = FFirst + first;
    result.FCount = count;
    return result;
}

// Each line ends at CR LF, a lone CR or a lone LF; a line end at the very end
// adds no empty line. Notes which lines begin with "--" or a "b".
struct TLineList::Splitter {
    Block& block;
    const char* base = nullptr;   // of the text
    std::size_t sizeHint = 0;     // of the whole text, as far as known
    bool compact = true;          // the text is short enough for 4-byte offsets
    std::size_t count = 0;        // lines so far
    const char* start = nullptr;  // of the line being read
    const char* next = nullptr;   // the first byte not looked at yet

    // Starts over on a text that begins at data.
    void Begin(const char* data, std::size_t size) {
        block.views.clear();
        block.starts.clear();
        block.dashLines.clear();
        block.beginLines.clear();
        compact = size < std::numeric_limits<std::uint32_t>::max();
        // Mail lines are rarely shorter than this on average; room that is
        // reserved but never written costs no memory.
        if (compact)
            block.starts.reserve(size / 32 + 2);
        else
            block.views.reserve(size / 32 + 1);
        base = start = next = data;
        sizeHint = size;
        count = 0;
    }

    // Room for one more entry. For a text of very short lines the whole
    // count is guessed from the part read so far rather than doubled
    // blindly, so that growing never holds much more than the lines.
    template <class T>
    void Grow(std::vector<T>& entries, const char* at) {
        if (entries.size() < entries.capacity()) return;
        const auto read = static_cast<std::size_t>(at - base) + 1;
        const std::size_t guess = read < sizeHint ? entries.size() / 8 * 9 * (sizeHint / read) + 16 : 0;
        entries.reserve(std::max(guess, entries.size() + entries.size() / 2 + 16));
    }

    void AddLine(const char* from, std::size_t length) {
        if (length >= 2 && from[0] == '-' && from[1] == '-')
            block.dashLines.push_back(count);
        else if (length >= kBegin.size() && (from[0] | 0x20) == 'b' && StartsWithNoCase({from, length}, kBegin))
            block.beginLines.push_back(count);
        if (compact) {
            Grow(block.starts, from);
            block.starts.push_back(static_cast<std::uint32_t>(from - base));
        } else {
            Grow(block.views, from);
            block.views.emplace_back(from, length);
        }
        ++count;
    }

    // Ends the lines whose line ends lie before end, the end of the bytes so
    // far; final: no more bytes come, so a last line without line end ends too.
    void Scan(const char* end, bool final) {
        // A CR as the last byte so far may be the first half of a CR LF.
        const char* const stop = !final && end > next && end[-1] == '\r' ? end - 1 : end;
        const auto endLine = [this, end](const char* brk) {
            AddLine(start, static_cast<std::size_t>(brk - start));
            start = brk + ((*brk == '\r' && brk + 1 < end && brk[1] == '\n') ? 2 : 1);
        };
        const char* p = next;
#if defined(__SSE2__)
        // 64 bytes at a time: masks of their CR and LF bytes, then one step
        // per line end in them. The LF of a CR LF is no line end of its own:
        // it is dropped from the mask, or (after a CR that ends the block
        // before) lies before the next line's start.
        const __m128i crs = _mm_set1_epi8('\r');
        const __m128i lfs = _mm_set1_epi8('\n');
        const auto bytesOf = [](const char* at, __m128i which) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, which))));
        };
        const auto mask64 = [&](const char* at, __m128i which) {
            return bytesOf(at, which) | bytesOf(at + 16, which) << 16 | bytesOf(at + 32, which) << 32 |
                   bytesOf(at + 48, which) << 48;
        };
        for (; stop - p >= 64; p += 64) {
            const std::uint64_t cr = mask64(p, crs);
            const std::uint64_t lf = mask64(p, lfs);
            std::uint64_t mask = cr | (lf & ~(cr << 1));
            while (mask != 0) {
                const char* brk = p + __builtin_ctzll(mask);
                mask &= mask - 1;
                if (brk >= start) endLine(brk);
            }
        }
#endif
        for (; p < stop; ++p)
            if ((*p == '\r' || *p == '\n') && p >= start) endLine(p);
        next = stop;
        if (final && start < end) {
            AddLine(start, static_cast<std::size_t>(end - start));
            start = end;
        }
        if (final) {
            // Where the last line's line end (if any) ends.
            if (compact && count > 0) block.starts.push_back(static_cast<std::uint32_t>(start - base));
            block.split = count;
        }
    }
};

void TLineList::SetText(std::string text, NulByte nul) {
    auto block = std::make_shared<Block>();
    block->buffer = std::move(text);
    const char* const data = block->buffer.data();
    const std::size_t size = block->buffer.size();
    TakeText(std::move(block), data, size, nul);
}

void TLineList::SetText(TFileBytes bytes, NulByte nul) {
    auto block = std::make_shared<Block>();
    block->file = std::move(bytes);
    const char* const data = block->file.Data();
    const std::size_t size = block->file.Size();
    TakeText(std::move(block), data, size, nul);
}

void TLineList::TakeText(std::shared_ptr<Block> block, const char* data, std::size_t size, NulByte nul) {
    if (nul == NulByte::EndsText)
        if (const void* at = std::memchr(data, '\0', size)) size = static_cast<std::size_t>(static_cast<const char*>(at) - data);
    Splitter splitter{*block};
    splitter.Begin(data, size);
    splitter.Scan(data + size, true);
    Adopt(std::move(block), data, size);
}

void TLineList::Adopt(std::shared_ptr<Block> block, const char* data, std::size_t size) {
    block->textBegin = data;
    block->textEnd = data + size;
    FCount = block->Size();
    FFirst = 0;
    FBlock = std::move(block);
}

void TLineList::LoadFromFile(const std::string& path, NulByte nul) {
    if (nul == NulByte::EndsText) {
        SetText(ReadFileBytes(path), nul);
        return;
    }
    auto block = std::make_shared<Block>();
    Splitter splitter{*block};
    const char* base = nullptr;
    const auto follow = [&](std::string_view soFar, std::size_t capacity) {
        // A file that outgrew its first block was copied: start over there.
        if (soFar.data() != base) {
            base = soFar.data();
            splitter.Begin(base, capacity);
        }
        splitter.Scan(base + soFar.size(), false);
    };
    block->file = ReadFileBytes(path, follow);
    follow(block->file.View(), block->file.Size());
    const char* const data = block->file.Data();
    const std::size_t size = block->file.Size();
    splitter.Scan(data + size, true);
    Adopt(std::move(block), data, size);
}

std::optional<std::string_view> TLineList::SourceBytes(LastLineEnd last) const {
    const bool always = last == LastLineEnd::Always;
    if (FCount == 0) return std::string_view();
    const char* const first = (*begin()).data();
    if (FFirst + FCount <= FBlock->split) {
        // Consecutive lines as split: no need to look at each.
        const std::string_view lastLine = begin()[static_cast<std::ptrdiff_t>(FCount - 1)];
        const char* lastEnd = lastLine.data() + lastLine.size();
        const char* const end = FBlock->textEnd;
        const char* after = lastEnd;
        if (after < end) after += (*after == '\r' && after + 1 < end && after[1] == '\n') ? 2 : 1;
        return std::string_view(first, static_cast<std::size_t>((after == end || always ? after : lastEnd) - first));
    }
    // The text the first line lies in: this list's own, or one it keeps.
    const auto within = [first](const Block& b) {
        const auto at = reinterpret_cast<std::uintptr_t>(first);
        return b.textBegin && at >= reinterpret_cast<std::uintptr_t>(b.textBegin) &&
               at <= reinterpret_cast<std::uintptr_t>(b.textEnd);
    };
    const Block* text = within(*FBlock) ? FBlock.get() : nullptr;
    for (std::size_t k = 0; !text && k < FBlock->keep.size(); ++k)
        if (within(*FBlock->keep[k])) text = FBlock->keep[k].get();
    if (!text) return std::nullopt;

    const char* const end = text->textEnd;
    const char* pos = first;
    const char* lastEnd = first;
    for (std::string_view line : *this) {
        // Each line must start where the one before it ended, so every byte
        // read below lies inside the text.
        if (line.data() != pos || line.size() > static_cast<std::size_t>(end - pos)) return std::nullopt;
        const char* e = pos + line.size();
        // What a right trim took off runs up to the line end.
        while (e < end && *e != '\r' && *e != '\n' && static_cast<unsigned char>(*e) <= 32) ++e;
        if (e < end && *e != '\r' && *e != '\n') return std::nullopt;
        lastEnd = e;
        pos = e == end ? end : e + ((*e == '\r' && e + 1 < end && e[1] == '\n') ? 2 : 1);
    }
    const char* const stop = pos == end || always ? pos : lastEnd;
    return std::string_view(first, static_cast<std::size_t>(stop - first));
}

namespace {

// The first of the noted indexes that lies in [from, to), or to.
std::size_t FirstNoted(const std::vector<std::size_t>& noted, std::size_t from, std::size_t to) {
    auto it = std::lower_bound(noted.begin(), noted.end(), from);
    return it != noted.end() && *it < to ? *it : to;
}

}  // namespace

std::size_t TLineList::NextLineStartingWith(std::size_t from, std::size_t to, std::string_view prefix) const {
    const auto starts = [prefix](std::string_view line) { return line.substr(0, prefix.size()) == prefix; };
    to = std::min(to, FCount);
    if (from >= to) return to;
    if (prefix.size() >= 2 && prefix[0] == '-' && prefix[1] == '-' && FFirst + FCount <= FBlock->split) {
        for (std::size_t at = FFirst + from;; ++at) {
            at = FirstNoted(FBlock->dashLines, at, FFirst + to);
            if (at == FFirst + to || starts(FBlock->Line(at))) return at - FFirst;
        }
    }
    for (std::size_t i = from; i < to; ++i)
        if (starts((*this)[i])) return i;
    return to;
}

std::size_t TLineList::NextLineStartingWithNoCase(std::size_t from, std::size_t to, std::string_view prefix) const {
    to = std::min(to, FCount);
    if (from >= to) return to;
    if (SameTextAscii(prefix, kBegin) && FFirst + FCount <= FBlock->split)
        return FirstNoted(FBlock->beginLines, FFirst + from, FFirst + to) - FFirst;
    for (std::size_t i = from; i < to; ++i)
        if (StartsWithNoCase((*this)[i], prefix)) return i;
    return to;
}

std::size_t TLineList::TextLength() const {
    std::size_t n = 0;
    for (std::string_view s : *this) n += s.size() + 2;
    return n;
}

std::string TLineList::Text() const {
    // Appending into reserved room spares a zero fill of the whole text.
    std::string out;
    out.reserve(TextLength());
    for (std::string_view s : *this) {
        out.append(s);
        out.append("\r\n", 2);
    }
    return out;
}

bool TLineList::operator==(const TLineList& other) const {
    return FCount == other.FCount && std::equal(begin(), end(), other.begin());
}

std::vector<std::string> TLineList::ToVector() const {
    return std::vector<std::string>(begin(), end());
}

}  // namespace mime
