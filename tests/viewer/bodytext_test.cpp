#include "viewer/bodytext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BodyText, OnlyRealTagsMakeATextHtml) {
    struct Case {
        const char* text;
        bool bodyTag;
        bool html;
    };
    const Case cases[] = {
        {"see <body>bold</body>", true, true},
        {"<BODY\r\nbgcolor=red>", true, true},
        {"<body/>", true, true},
        {"<html>\r\n<p>x</p>", false, true},
        {"<HEAD><title>t</title>", false, true},
        {"<!DOCTYPE html>\r\n<p>x</p>", false, true},
        {"Write to <headoffice@example.com>", false, false},
        {"or <bodyguard@example.com>, <htmlteam@example.com>", false, false},
        {"a < b and <c@d.example>", false, false},
        {"<header>not the head</header>", false, false},
        {"ends with <body", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ContainsBodyTag(c.text), c.bodyTag);
        EXPECT_EQ(LooksLikeHtml(c.text), c.html);
    }
}

}  // namespace
