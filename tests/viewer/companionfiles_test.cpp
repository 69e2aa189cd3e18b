#include "viewer/attachments/companionfiles.h"

#include <gtest/gtest.h>

namespace {

TEST(CompanionPath, ReplacesOrAddsTheExtensionOfTheFileName) {
    struct Case {
        const char* message;
        const char* companion;
    };
    const Case cases[] = {
        {"/m/a.cwm", "/m/a.bcc"},
        {"/m/a.b.cwm", "/m/a.b.bcc"},
        {"/m/noext", "/m/noext.bcc"},
        {"/m.d/noext", "/m.d/noext.bcc"},  // the dot of a folder is no extension
        {"/m/.cwm", "/m/.bcc"},             // a name of only an extension
        {".cwm", ".bcc"},
        {"/m/a.", "/m/a.bcc"},
        {"a.cwm", "a.bcc"},
    };
    for (const Case& c : cases) EXPECT_EQ(viewer::CompanionPath(c.message, ".bcc"), c.companion) << c.message;
}

}  // namespace
