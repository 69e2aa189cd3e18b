// A walk over a tree of parts in document order: a part, then each of its
// nested parts with everything under it, in order (depth first, pre-order).
//
//     for (TMimePart& part : WalkParts(message.MessagePart())) ...
//
// The iterator keeps the path from the start part down to the current one, so
// it walks a tree of any depth without recursion, in memory that grows with
// the depth only. The tree must not change while it is walked: ParseLines,
// Reset, DropParts and AppendPart on a part of it end every walk.
#pragma once

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include "mime/mimepart.h"

namespace mime {

// Part is TMimePart or const TMimePart.
template <class Part>
class TBasicPartIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::remove_const_t<Part>;
    using difference_type = std::ptrdiff_t;
    using pointer = Part*;
    using reference = Part&;

    // The end of every walk.
    TBasicPartIterator() = default;
    // A walk that starts at start (the end when start is null).
    explicit TBasicPartIterator(Part* start) : FCurrent(start) {}

    reference operator*() const { return *FCurrent; }
    pointer operator->() const { return FCurrent; }

    TBasicPartIterator& operator++() {
        if (FCurrent->PartCount() > 0) {
            FPath.emplace_back(FCurrent, 0);
            FCurrent = FCurrent->PartAt(0);
            return *this;
        }
        // Up to the nearest part that has a next nested part.
        while (!FPath.empty()) {
            auto& [parent, index] = FPath.back();
            if (++index < parent->PartCount()) {
                FCurrent = parent->PartAt(index);
                return *this;
            }
            FPath.pop_back();
        }
        FCurrent = nullptr;
        return *this;
    }
    TBasicPartIterator operator++(int) {
        TBasicPartIterator was = *this;
        ++*this;
        return was;
    }

    // The part that holds the current one; null for the start part.
    Part* Parent() const { return FPath.empty() ? nullptr : FPath.back().first; }
    // How many levels the current part lies below the start part (0 for the start part).
    std::size_t Depth() const { return FPath.size(); }

    friend bool operator==(const TBasicPartIterator& a, const TBasicPartIterator& b) {
        return a.FCurrent == b.FCurrent;
    }

private:
    Part* FCurrent = nullptr;
    // Each part above the current one, with the index of its nested part
    // that the walk is in.
    std::vector<std::pair<Part*, int>> FPath;
};

using TMimePartIterator = TBasicPartIterator<TMimePart>;
using TConstMimePartIterator = TBasicPartIterator<const TMimePart>;

// The parts of a tree in document order, for range-for.
template <class Part>
class TBasicPartWalk {
public:
    explicit TBasicPartWalk(Part& start) : FStart(&start) {}
    TBasicPartIterator<Part> begin() const { return TBasicPartIterator<Part>(FStart); }
    TBasicPartIterator<Part> end() const { return {}; }

private:
    Part* FStart;
};

// start and every part under it, in document order.
inline TBasicPartWalk<TMimePart> WalkParts(TMimePart& start) { return TBasicPartWalk<TMimePart>(start); }
inline TBasicPartWalk<const TMimePart> WalkParts(const TMimePart& start) {
    return TBasicPartWalk<const TMimePart>(start);
}

}  // namespace mime
