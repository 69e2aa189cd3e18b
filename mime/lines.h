// The string list of the message model: an ordered list of 8-bit text lines.
//
// A message is split into lines once, and its parts hand those lines on from
// level to level (message -> root part -> nested parts -> body lists). To keep
// that cheap, a list holds its lines as views into shared storage: copying a
// list or taking a slice of it shares the views and the bytes, and no line's
// bytes are copied unless a list is given new text (Add, Insert, SetText).
// A list changed after it was shared first takes a private copy of its views
// (copy on write), so sharing is never visible through the interface.
#pragma once

#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mime/stream.h"

namespace mime {

class TLineList {
    struct Block;

public:
    // Random access to the lines, each yielded as a view (by value).
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        std::string_view operator*() const;
        std::string_view operator[](difference_type n) const { return *(*this + n); }
        const_iterator& operator++() { ++FIndex; return *this; }
        const_iterator operator++(int) { const_iterator was = *this; ++FIndex; return was; }
        const_iterator& operator--() { --FIndex; return *this; }
        const_iterator operator--(int) { const_iterator was = *this; --FIndex; return was; }
        const_iterator& operator+=(difference_type n) { FIndex += static_cast<std::size_t>(n); return *this; }
        const_iterator& operator-=(difference_type n) { FIndex -= static_cast<std::size_t>(n); return *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.FIndex) - static_cast<difference_type>(b.FIndex);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.FIndex == b.FIndex; }
        friend std::strong_ordering operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.FIndex <=> b.FIndex;
        }

    private:
        friend class TLineList;
        const_iterator(const Block* block, std::size_t index) : FBlock(block), FIndex(index) {}
        const Block* FBlock = nullptr;
        std::size_t FIndex = 0;
    };

    TLineList() = default;
    TLineList(std::initializer_list<std::string_view> lines);

    // Copies share the lines; the copy and the original change independently.
    TLineList(const TLineList&) = default;
    TLineList& operator=(const TLineList&) = default;
    TLineList(TLineList&& other) noexcept;
    TLineList& operator=(TLineList&& other) noexcept;
    ~TLineList() = default;

    std::size_t Count() const { return FCount; }
    bool Empty() const { return FCount == 0; }
    // Container spellings, so that generic line readers take a TLineList.
    std::size_t size() const { return FCount; }
    bool empty() const { return FCount == 0; }

    // The line at a 0-based index. The view stays valid as long as this list
    // holds the line (appending to the list does not invalidate it).
    std::string_view operator[](std::size_t index) const { return begin()[index]; }
    // As operator[], but raises std::out_of_range for an index not below Count().
    std::string_view At(std::size_t index) const;
    const_iterator begin() const;
    const_iterator end() const { return begin() + static_cast<std::ptrdiff_t>(FCount); }

    // Appends a copy of the line's bytes.
    void Add(std::string_view line);
    // Inserts a copy of the line before the line at index (index == Count() appends).
    void Insert(std::size_t index, std::string_view line);
    void Clear();

    // Appends count lines of source from first on, sharing their bytes.
    void AppendFrom(const TLineList& source, std::size_t first, std::size_t count);
    // Same, but each line loses its trailing bytes of codes 0 to 32.
    void AppendRightTrimmedFrom(const TLineList& source, std::size_t first, std::size_t count);
    // A new list of count lines of this one from first on; shares everything (O(1)).
    TLineList Slice(std::size_t first, std::size_t count) const;

    // What a NUL byte means to SetText: the end of the text (companion text
    // files), or one more byte of a line (a message file, whose binary parts
    // may hold NULs).
    enum class NulByte { EndsText, IsData };

    // Replaces the lines with those of text, taking the buffer over (no copy).
    // Lines end at CR LF, at a lone CR or at a lone LF; a line end at the very
    // end adds no empty line.
    void SetText(std::string text, NulByte nul = NulByte::EndsText);
    // The same on a file's bytes (ReadFileBytes), taken over without a copy.
    void SetText(TFileBytes bytes, NulByte nul = NulByte::EndsText);
    // SetText(ReadFileBytes(path), nul), with each piece of the file split
    // while it is fresh in the cache. Raises what ReadFileBytes raises.
    void LoadFromFile(const std::string& path, NulByte nul = NulByte::EndsText);
    // Whether SourceBytes ends with the last line's own line end: only when
    // the text ends right after it (otherwise it belongs to what follows, a
    // delimiter line), or whenever the line has one.
    enum class LastLineEnd { WhenTextEnds, Always };
    // The exact bytes that these lines stand for in the text SetText split:
    // from the first line's start to the last line's end, each line end as
    // written (CR LF, LF or CR) and what a right trim took off a line
    // included; the last line's own line end as `last` says. Empty when the
    // list is empty; nullopt when the lines are not consecutive lines of one
    // such text (lines added one by one).
    std::optional<std::string_view> SourceBytes(LastLineEnd last = LastLineEnd::WhenTextEnds) const;

    // Index of the first line in [from, to) that begins with prefix (exact
    // bytes); to when none does. Lines split by SetText are indexed at the
    // split for a prefix that starts with "--", so a search for a delimiter
    // line does not read the lines between.
    std::size_t NextLineStartingWith(std::size_t from, std::size_t to, std::string_view prefix) const;
    // Index of the first line in [from, to) that begins with prefix, ASCII
    // letters compared ignoring case; to when none does. Indexed like the
    // above for the prefix "begin " (the start of an inline UU file).
    std::size_t NextLineStartingWithNoCase(std::size_t from, std::size_t to, std::string_view prefix) const;
    // All lines, each followed by CR LF; empty for an empty list.
    std::string Text() const;
    // Number of bytes Text() would return.
    std::size_t TextLength() const;

    bool operator==(const TLineList& other) const;
    // Convenient for tests and small callers: the lines as owned strings.
    std::vector<std::string> ToVector() const;

private:
    // Splits a block's text into its lines as the bytes arrive.
    struct Splitter;
    // Makes this list the lines of the text [data, data + size) that block holds.
    void TakeText(std::shared_ptr<Block> block, const char* data, std::size_t size, NulByte nul);
    // Makes this list the lines split from [data, data + size) into block.
    void Adopt(std::shared_ptr<Block> block, const char* data, std::size_t size);

    // Makes this list the sole owner of a block whose views end where the
    // list ends, so that lines can be appended in place.
    Block& Writable();
    void KeepAlive(Block& target, const std::shared_ptr<Block>& source) const;

    std::shared_ptr<Block> FBlock;
    std::size_t FFirst = 0;
    std::size_t FCount = 0;
};

}  // namespace mime
