/*
 * Tests TLineList, a list of lines split from one text or added one at a time. The tests cover
 * splitting at CR, LF and CR LF, with a NUL either ending the text or kept as data; joining back
 * with CR LF; copies and slices that change independently; lines that stay valid after the list
 * they came from is gone; range checks; memory use for many small lists and for huge runs of empty
 * lines; recovering the original bytes behind contiguous split lines; prefix searches; and loading
 * a file, which must split the same way as SetText.
 */
#include "mime/lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace mime;
using Lines = std::vector<std::string>;

TEST(LineList, SetTextSplitsAtEveryLineEndAndStopsAtNul) {
    struct Case {
        std::string text;
        Lines lines;
    };
    // A lone CR ends a line, so "\r\r" makes an empty line. A final line end opens no extra line,
    // but "\n\n" at the end leaves one empty line. By default the text ends at a NUL, so the case
    // with a NUL drops "c" and "d".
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
    // Every line ends in CR LF, the last one included; an empty list gives an empty text.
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
        // AppendRightTrimmedFrom drops the trailing blanks and tab from "alpha  \t".
        target.AppendFrom(source, 0, 2);
        target.AppendRightTrimmedFrom(source, 0, 1);
        TLineList other{"x", "y"};
        target.AppendFrom(other, 1, 1);
        // The view points into target; it must still read correctly after source leaves scope.
        kept = target[1];
    }
    EXPECT_EQ(target.ToVector(), (Lines{"first", "alpha  \t", "beta", "alpha", "y"}));
    EXPECT_EQ(kept, "alpha  \t");
}

TEST(LineList, AppendingAListToItselfDoublesIt) {
    TLineList list{"a", "b"};
    // The two original lines are copied once; the appended lines are not read again, so the list
    // doubles instead of growing without end.
    list.AppendFrom(list, 0, 2);
    EXPECT_EQ(list.ToVector(), (Lines{"a", "b", "a", "b"}));
}

TEST(LineList, OutOfRangeAccessRaises) {
    TLineList list{"a"};
    EXPECT_THROW(list.At(1), std::out_of_range);
    // The list has one line, so any range reaching index 1 is out of range.
    EXPECT_THROW(list.Slice(1, 1), std::out_of_range);
    EXPECT_THROW(list.Insert(2, "x"), std::out_of_range);
    EXPECT_THROW(list.AppendFrom(list, 0, 2), std::out_of_range);
}

namespace {

// Resident memory of this process in bytes (Linux).
std::size_t ResidentBytes() {
    // The statm fields count pages; the second is resident memory, and multiplying by 4096 assumes
    // that page size.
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
    // std::min keeps the difference at zero if resident memory shrank between the two reads,
    // instead of wrapping around.
    const std::size_t grown = ResidentBytes() - std::min(before, ResidentBytes());
    // The bound allows less than one page per list.
    EXPECT_LT(grown, kLists * 4096) << grown;
}

TEST(LineList, ATextOfEmptyLinesCostsLittleMoreThanItself) {
    // A hostile message of nothing but line ends: each line must cost a few
    // bytes, not a view of its own.
    constexpr std::size_t kLines = 4'000'000;
    std::string text(kLines, '\n');
    const std::size_t before = ResidentBytes();
    TLineList lines;
    lines.SetText(std::move(text), TLineList::NulByte::IsData);
    const std::size_t grown = ResidentBytes() - std::min(before, ResidentBytes());
    ASSERT_EQ(lines.Count(), kLines);
    EXPECT_EQ(lines[kLines - 1], "");
    // The bound allows fewer than six bytes per line, the text byte itself included.
    EXPECT_LT(grown, kLines * 6) << grown;
    // Adding a line gives the lines views of their own; they stay the same lines.
    TLineList grownList = lines.Slice(kLines - 2, 2);
    grownList.Add("x");
    EXPECT_EQ(grownList.ToVector(), (Lines{"", "", "x"}));
    lines.Add("last");
    EXPECT_EQ(lines.Count(), kLines + 1);
    EXPECT_EQ(lines[kLines], "last");
    // Two empty lines give "\n": the first line's end is kept, while the last line's end belongs
    // to what follows.
    EXPECT_EQ(lines.Slice(0, 2).SourceBytes(), "\n");
}

TEST(LineList, SourceBytesAreTheLinesWithTheirOwnEnds) {
    TLineList lines;
    lines.SetText("a\r\nb\nc\rd\n\n", TLineList::NulByte::IsData);
    struct Case {
        std::size_t first, count;
        std::string bytes;
    };
    // The line end of a slice's last line belongs to what follows, unless the text ends there.
    const Case cases[] = {
        {0, 5, "a\r\nb\nc\rd\n\n"}, {1, 2, "b\nc"}, {2, 3, "c\rd\n\n"}, {0, 1, "a"}, {4, 1, "\n"}, {0, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lines.Slice(c.first, c.count).SourceBytes(), c.bytes) << c.first << "+" << c.count;
    // Or it is always included.
    const Case withLastEnds[] = {{1, 2, "b\nc\r"}, {0, 1, "a\r\n"}, {4, 1, "\n"}, {0, 0, ""}};
    for (const Case& c : withLastEnds)
        EXPECT_EQ(lines.Slice(c.first, c.count).SourceBytes(TLineList::LastLineEnd::Always), c.bytes)
            << c.first << "+" << c.count;

    // Right-trimmed lines still stand for what the trim took off.
    TLineList trimmed;
    TLineList source;
    source.SetText("x \t\ny  \r\nz");
    trimmed.AppendRightTrimmedFrom(source, 0, 2);
    EXPECT_EQ(trimmed.ToVector(), (Lines{"x", "y"}));
    // The trimmed lines still map to the original bytes, trailing blanks and tab included.
    EXPECT_EQ(trimmed.SourceBytes(), "x \t\ny  ");
    EXPECT_EQ(trimmed.SourceBytes(TLineList::LastLineEnd::Always), "x \t\ny  \r\n");

    // Lines that were not split from one text have no bytes of their own.
    EXPECT_EQ((TLineList{"a", "b"}).SourceBytes(), std::nullopt);
    TLineList grown = lines;
    grown.Add("e");
    EXPECT_EQ(grown.SourceBytes(), std::nullopt);
    // The whole list fails because of the added line, but a slice made only of split lines still
    // has bytes.
    EXPECT_EQ(grown.Slice(0, 2).SourceBytes(), "a\r\nb");
    TLineList inserted = lines;
    inserted.Insert(1, "between");
    EXPECT_EQ(inserted.Slice(0, 3).SourceBytes(), std::nullopt);
    TLineList gap;
    gap.AppendFrom(lines, 0, 1);
    gap.AppendFrom(lines, 2, 1);
    EXPECT_EQ(gap.SourceBytes(), std::nullopt);
}

TEST(LineList, FindsLinesByTheirFirstBytes) {
    // Lines by index: 0 "--b", 1 "begin 644 x", 2 "---b", 3 "BEGIN body", 4 "--b--", 5 "xbegin ",
    // 6 "begin", 7 "--".
    const std::string text = "--b\nbegin 644 x\n---b\nBEGIN body\n--b--\nxbegin \nbegin\n--\n";
    TLineList split;
    split.SetText(text);
    TLineList added;  // the same lines without the indexes of a split
    for (std::string_view line : split) added.Add(line);
    for (const TLineList* lines : {&split, &added}) {
        const std::size_t n = lines->Count();
        // The search returns the first index in [from, to) whose line starts with the prefix, or
        // to when none does.
        EXPECT_EQ(lines->NextLineStartingWith(0, n, "--b"), 0u);
        EXPECT_EQ(lines->NextLineStartingWith(1, n, "--b"), 4u);
        EXPECT_EQ(lines->NextLineStartingWith(1, 4, "--b"), 4u);
        EXPECT_EQ(lines->NextLineStartingWith(5, n, "--b"), n);
        EXPECT_EQ(lines->NextLineStartingWith(0, n, "---b"), 2u);
        EXPECT_EQ(lines->NextLineStartingWith(3, n, "--"), 4u);
        EXPECT_EQ(lines->NextLineStartingWithNoCase(0, n, "begin "), 1u);
        EXPECT_EQ(lines->NextLineStartingWithNoCase(2, n, "Begin "), 3u);
        // "begin" lacks the trailing blank and "xbegin " does not start with the prefix, so
        // nothing is found.
        EXPECT_EQ(lines->NextLineStartingWithNoCase(4, n, "begin "), n);
        EXPECT_EQ(lines->NextLineStartingWithNoCase(0, 1, "begin "), 1u);
        EXPECT_EQ(lines->NextLineStartingWithNoCase(0, n, "--B-"), 4u);
        // A slice counts from its own first line.
        const TLineList tail = lines->Slice(3, n - 3);
        EXPECT_EQ(tail.NextLineStartingWith(0, tail.Count(), "--b"), 1u);
        EXPECT_EQ(tail.NextLineStartingWithNoCase(0, tail.Count(), "begin "), 0u);
    }
}

TEST(LineList, LoadFromFileSplitsAsSetTextDoes) {
    const std::string path = testing::TempDir() + "lines_load_test.eml";
    // More than one piece of a read, with a CR LF across the first piece's end.
    std::string text(1 << 20, 'x');
    text[(1 << 20) - 1] = '\r';
    // The explicit length 32 keeps the NUL in the text. The lines are "next", an empty line from
    // "\r\r\n", "lone", "--b", the NUL line and "begin 1 f".
    text += std::string("\nnext\r\r\nlone\n--b\n\0nul\rbegin 1 f\n", 32);
    text += std::string(3000, 'y') + "\r\n";
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    TLineList loaded;
    loaded.LoadFromFile(path, TLineList::NulByte::IsData);
    TLineList expected;
    expected.SetText(text, TLineList::NulByte::IsData);
    EXPECT_EQ(loaded, expected);
    // The text ends with a line end, so the whole file comes back byte for byte.
    EXPECT_EQ(loaded.SourceBytes(), text);
    EXPECT_EQ(loaded.NextLineStartingWith(0, loaded.Count(), "--b"), 4u);
    EXPECT_EQ(loaded.NextLineStartingWithNoCase(0, loaded.Count(), "begin "), 6u);
    std::remove(path.c_str());

    TLineList missing;
    // The file was removed just above, so loading it raises.
    EXPECT_THROW(missing.LoadFromFile(path, TLineList::NulByte::IsData), std::runtime_error);
}
