/*
 * Cuts a text at a separator in three ways: every field as a view, one numbered field as a copy,
 * or just the count.
 */
#include "viewer/common/parsertools.h"

std::vector<std::string_view> DelimitedFields(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    // An empty separator is never searched for, so the whole text becomes the only field. For
    // example, "a,,b" with "," gives "a", "", "b".
    if (!separator.empty()) {
        for (size_t found; (found = text.find(separator, start)) != std::string_view::npos;
             start = found + separator.size())
            fields.push_back(text.substr(start, found - start));
    }
    fields.push_back(text.substr(start));
    return fields;
}

std::string DelimitedField(std::string_view text, std::string_view separator, int index) {
    if (index < 1) return {};
    size_t start = 0;
    // The loop stops at the wanted field, so only the occurrences before it are searched.
    for (int field = 1;; ++field) {
        const size_t found = separator.empty() ? std::string_view::npos : text.find(separator, start);
        if (found == std::string_view::npos)
            return field == index ? std::string(text.substr(start)) : std::string();
        if (field == index) return std::string(text.substr(start, found - start));
        start = found + separator.size();
    }
}

int DelimitedFieldCount(std::string_view text, std::string_view separator) {
    int count = 1;
    if (separator.empty()) return count;
    for (size_t start = 0, found; (found = text.find(separator, start)) != std::string_view::npos;
         start = found + separator.size())
        ++count;
    return count;
}
