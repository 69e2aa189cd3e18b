#include "viewer/attachments/mimeregistry.h"

#include <gtest/gtest.h>

namespace {

TEST(MimeRegistry, KnownTypesGiveTheirPreferredSuffix) {
    const struct { const char* type; bool known; const char* extension; } cases[] = {
        {"image/png", true, ".png"},
        {"image/gif", true, ".gif"},
        {"image/jpeg", true, ".jpg"},
        {"application/pdf", true, ".pdf"},
        {"inode/directory", true, ""},  // known, but without a suffix
        {"image/x-dib", true, ""},
        // Names mailers write that the database lacks stand for the standard type.
        {"image/x-png", true, ".png"},
        {"image/jpg", true, ".jpg"},
        {"image/pjpeg", true, ".jpg"},
        {"image/x-ms-bmp", true, ".bmp"},
        // The suffix a mail's type is registered with, where the database prefers another.
        {"text/calendar", true, ".ics"},
        {"image/x-caseway-no-such-type", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(viewer::ContentTypeKnown(c.type), c.known) << c.type;
        EXPECT_EQ(viewer::ContentTypeExtension(c.type), c.extension) << c.type;
    }
}

}  // namespace
