/*
 * Checks the body-text helpers: taking a string over and copying it must give the same body text,
 * both string overloads of PrepareHtmlBody must agree, and only real tags make a text count as
 * HTML.
 */
#include "viewer/bodydisplay/bodytext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BodyText, TakenOverOrCopiedTheTextIsTheSame) {
    // The cases mix line endings and include several body tags in one text; the three-argument
    // constructor keeps the embedded NUL byte.
    const std::string cases[] = {"",          "one line",        "a\r\nb\r\n", "a\nb", "a\rb\r",   "a\r\r\nb",
                                 "\r\n\r\n",  std::string("x\0y", 3), "only\n", "<body>a</BODY><body>b",
                                 "<html><BODY class=x>a</body><body>b</body><p>tail</p></html>\r\n"};
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(TakeBodyText(bytes), BodyTextOf(bytes));
        const std::string text = BodyTextOf(bytes);
        EXPECT_EQ(PrepareHtmlBody(std::string(text)), PrepareHtmlBody(std::string_view(text)));
    }
}

TEST(BodyText, OnlyRealTagsMakeATextHtml) {
    struct Case {
        const char* text;
        bool bodyTag;
        bool html;
    };
    // Per these cases, a tag name followed by >, / or a line break counts, while names that run on
    // (headoffice, bodyguard, header) or an unclosed "<body" at the end do not.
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
