// Cutting a text into fields at every occurrence of a separator text.
//
// Occurrences are found from left to right without overlap, compared byte for byte
// (letter case matters). Field 1 is the text before the first occurrence, the last field
// the text after the last one; n occurrences give n + 1 fields, any of them possibly
// empty. An empty separator never occurs. Fields are not trimmed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The field with the 1-based number index; the empty text for an index of 0 or below or
// above the number of fields.
std::string DelimitedField(std::string_view text, std::string_view separator, int index);

// The number of fields: one more than the number of occurrences, so at least 1.
int DelimitedFieldCount(std::string_view text, std::string_view separator);

// Every field in order, as views into text (a single pass for callers that walk them all).
std::vector<std::string_view> DelimitedFields(std::string_view text, std::string_view separator);
