/*
 * Checks the field-splitting helpers against a table of texts and separators. DelimitedField takes
 * a 1-based field number and gives empty text for any number outside the fields.
 * DelimitedFieldCount counts non-overlapping separator matches plus one. DelimitedFields must list
 * the same fields the other two give one by one. The cases cover empty text, an empty separator,
 * separators at either end or doubled, a separator longer than the text, and case-sensitive
 * matching of several-character separators.
 */
#include "viewer/common/parsertools.h"

#include <gtest/gtest.h>

namespace {

struct FieldCase {
    const char* text;
    const char* separator;
    int index;
    const char* field;
};

TEST(DelimitedField, ReturnsTheNumberedFieldOrEmptyText) {
    // Numbering starts at 1, so index 0 and -1 give empty text, as index 4 past the last field
    // does. "aaa" split at "aa" gives "" and then "a", because matching resumes after each match.
    const FieldCase cases[] = {
        {"a,b,c", ",", 1, "a"},      {"a,b,c", ",", 2, "b"},   {"a,b,c", ",", 3, "c"},
        {"a,b,c", ",", 4, ""},       {"a,b,c", ",", 0, ""},    {"a,b,c", ",", -1, ""},
        {"a,,b", ",", 2, ""},        {"a,,b", ",", 3, "b"},    {",a", ",", 1, ""},
        {",a", ",", 2, "a"},         {"a,", ",", 1, "a"},      {"a,", ",", 2, ""},
        {"a,", ",", 3, ""},          {"abc", ",", 1, "abc"},   {"abc", ",", 2, ""},
        {"aaa", "aa", 1, ""},        {"aaa", "aa", 2, "a"},    {"abc", "", 1, "abc"},
        {"abc", "", 2, ""},          {"", ",", 1, ""},         {"", ",", 2, ""},
        {"ab", "abc", 1, "ab"},      {"x<body>y", "<BODY", 1, "x<body>y"},
        {"a<BODY1<BODY2", "<BODY", 3, "2"},
        {"content-type: text/html; charset=x", "content-type:", 2, " text/html; charset=x"},
        {"a\r\n,b ", ",", 2, "b "},
    };
    for (const FieldCase& c : cases)
        EXPECT_EQ(DelimitedField(c.text, c.separator, c.index), c.field)
            << '"' << c.text << "\" at \"" << c.separator << "\" #" << c.index;
}

TEST(DelimitedFieldCount, CountsOccurrencesWithoutOverlapPlusOne) {
    EXPECT_EQ(DelimitedFieldCount("a,b,c", ","), 3);
    EXPECT_EQ(DelimitedFieldCount("a,,b", ","), 3);
    EXPECT_EQ(DelimitedFieldCount("a,", ","), 2);
    EXPECT_EQ(DelimitedFieldCount("abc", ","), 1);
    EXPECT_EQ(DelimitedFieldCount("aaa", "aa"), 2);
    EXPECT_EQ(DelimitedFieldCount("abc", ""), 1);
    EXPECT_EQ(DelimitedFieldCount("", ","), 1);
    EXPECT_EQ(DelimitedFieldCount("<BODY x <BODY y", "<BODY"), 3);
    EXPECT_EQ(DelimitedFieldCount("<body only", "<BODY"), 1);
}

TEST(DelimitedField, AgreesWithCountAndFieldList) {
    // Field count + 1 must be empty, so all three agree on where the fields end.
    for (const char* text : {"a,b,,c,", ",", "", "x", ",,"}) {
        const int count = DelimitedFieldCount(text, ",");
        const auto fields = DelimitedFields(text, ",");
        ASSERT_EQ(static_cast<int>(fields.size()), count) << text;
        for (int i = 1; i <= count; ++i) EXPECT_EQ(DelimitedField(text, ",", i), fields[i - 1]) << text << i;
        EXPECT_EQ(DelimitedField(text, ",", count + 1), "") << text;
    }
}

}  // namespace
