#include "mime/lines.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace mime;
using Lines = std::vector<std::string>;

TEST(LineList, SetTextSplitsAtEveryLineEndAndStopsAtNul) {
    struct Case {
        std::string text;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\rb\n\n", {"a", "", "b", ""}},
        {"\r\n", {""}},
        {"a\n\r\nb", {"a", "", "b"}},
        {std::string("a\nb\0c\nd", 7), {"a", "b"}},
    };
    for (const Case& c : cases) {
        TLineList list;
        list.SetText(c.text);
        EXPECT_EQ(list.ToVector(), c.lines) << testing::PrintToString(c.text);
    }
}

TEST(LineList, SetTextCanKeepNulBytesAsData) {
    struct Case {
        std::string text;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {std::string("a\nb\0c\nd", 7), {"a", std::string("b\0c", 3), "d"}},
        {std::string("\0", 1), {std::string("\0", 1)}},
        {std::string("H\0i\0\n\0", 6), {std::string("H\0i\0", 4), std::string("\0", 1)}},
        {std::string("x\0\r\n\0\r\n", 7), {std::string("x\0", 2), std::string("\0", 1)}},
    };
    for (const Case& c : cases) {
        TLineList list;
        list.SetText(c.text, TLineList::NulByte::IsData);
        EXPECT_EQ(list.ToVector(), c.lines) << testing::PrintToString(c.text);
    }
}

TEST(LineList, TextEndsEveryLineWithCrLf) {
    TLineList list{"a", "", "b"};
    EXPECT_EQ(list.Text(), "a\r\n\r\nb\r\n");
    EXPECT_EQ(list.TextLength(), list.Text().size());
    EXPECT_EQ(TLineList().Text(), "");
}

TEST(LineList, CopiesAndSlicesChangeIndependently) {
    TLineList base;
    base.SetText("one\ntwo\nthree\nfour\n");
    TLineList slice = base.Slice(1, 2);
    TLineList copy = base;
    slice.Add("five");
    copy.Insert(0, "zero");
    base.Add("six");
    EXPECT_EQ(slice.ToVector(), (Lines{"two", "three", "five"}));
    EXPECT_EQ(copy.ToVector(), (Lines{"zero", "one", "two", "three", "four"}));
    EXPECT_EQ(base.ToVector(), (Lines{"one", "two", "three", "four", "six"}));
}

TEST(LineList, SharedLinesOutliveTheirSourceList) {
    TLineList target{"first"};
    std::string_view kept;
    {
        TLineList source;
        source.SetText("alpha  \t\nbeta\n");
        target.AppendFrom(source, 0, 2);
        target.AppendRightTrimmedFrom(source, 0, 1);
        TLineList other{"x", "y"};
        target.AppendFrom(other, 1, 1);
        kept = target[1];
    }
    EXPECT_EQ(target.ToVector(), (Lines{"first", "alpha  \t", "beta", "alpha", "y"}));
    EXPECT_EQ(kept, "alpha  \t");
}

TEST(LineList, AppendingAListToItselfDoublesIt) {
    TLineList list{"a", "b"};
    list.AppendFrom(list, 0, 2);
    EXPECT_EQ(list.ToVector(), (Lines{"a", "b", "a", "b"}));
}

TEST(LineList, OutOfRangeAccessRaises) {
    TLineList list{"a"};
    EXPECT_THROW(list.At(1), std::out_of_range);
    EXPECT_THROW(list.Slice(1, 1), std::out_of_range);
    EXPECT_THROW(list.Insert(2, "x"), std::out_of_range);
    EXPECT_THROW(list.AppendFrom(list, 0, 2), std::out_of_range);
}

namespace {

// Resident memory of this process in bytes (Linux).
std::size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0, resident = 0;
    statm >> total >> resident;
    return resident * 4096;
}

}  // namespace

TEST(LineList, ManySmallListsCostAboutTheirLines) {
    // A message of many parts holds a header list per part with a line or two.
    constexpr std::size_t kLists = 5000;
    const std::size_t before = ResidentBytes();
    std::vector<TLineList> lists(kLists);
    for (TLineList& list : lists) list.Add("Content-Type: text/plain; charset=us-ascii");
    const std::size_t grown = ResidentBytes() - std::min(before, ResidentBytes());
    EXPECT_LT(grown, kLists * 4096) << grown;
}
