// Which body a user sees, on which page, across message shapes.
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include "emailview_test_support.h"
#include "mime/mimemess.h"
#include "mime/mimepart.h"

namespace {

std::string Memo(const TfrmEmailView& view) { return FindIn<QPlainTextEdit>(view, "edText")->toPlainText().toStdString(); }
RichTextView& Rich(const TfrmEmailView& view) { return *FindIn<RichTextView>(view, "wpEdPreview"); }

std::string Multipart(const std::string& type, const std::vector<std::string>& parts) {
    std::string m = "Content-Type: " + type + "; boundary=\"BB\"\r\n\r\npreamble\r\n";
    for (const std::string& p : parts) {
        m += "--BB\r\n" + p;
        if (p.size() < 2 || p.compare(p.size() - 2, 2, "\r\n") != 0) m += "\r\n";
    }
    return m + "--BB--\r\n";
}
const std::string kPlain = "Content-Type: text/plain\r\n\r\nplain words\r\n";
const std::string kHtml = "Content-Type: text/html\r\n\r\n<html><body><p>html words</p></body></html>\r\n";

struct BodyCase {
    const char* what;
    std::string message;
    const char* page;
    const char* shown;    // text the rich-text control shows
    const char* memo;     // memo text, or nullptr when the memo is not touched
    const char* format;   // format the control read: "HTML" or "TEXT"
};

TEST(DisplayBody, ChoosesTheBodyAcrossMessageShapes) {
    const BodyCase cases[] = {
        {"single html", kHtml, "Html", "html words", nullptr, "HTML"},
        {"alternative plain then html", Multipart("multipart/alternative", {kPlain, kHtml}), "Html", "html words", nullptr, "HTML"},
        {"alternative html then plain", Multipart("multipart/alternative", {kHtml, kPlain}), "Html", "html words", nullptr, "HTML"},
        {"html attachment counts", Multipart("multipart/mixed", {kPlain,
             "Content-Type: text/html\r\nContent-Disposition: attachment; filename=a.html\r\n\r\n<p>attached page</p>"}),
         "Html", "attached page", nullptr, "HTML"},
        {"html inside a forwarded message", Multipart("multipart/mixed", {
             "Content-Type: application/pdf\r\n\r\n%PDF",
             "Content-Type: message/rfc822\r\n\r\n" + Multipart("multipart/alternative", {kHtml})}),
         "Html", "html words", nullptr, "HTML"},
        {"no content type", "Subject: s\r\n\r\nline one\r\nline two\r\n", "Text", "line one\nline two", "line one\nline two", "TEXT"},
        {"no content type, body tag in lower case", "\r\nsee <body>bold</body>\r\n", "Html", "bold",
         "see <body>bold</body>", "HTML"},
        {"calendar root", "Content-Type: text/calendar\r\n\r\nBEGIN:VCALENDAR\r\n", "Text", "BEGIN:VCALENDAR",
         "BEGIN:VCALENDAR", "TEXT"},
        {"nothing textual", Multipart("multipart/mixed", {"Content-Type: application/pdf\r\n\r\n%PDF"}), "Text",
         "(message text is empty)", "(message text is empty)", "TEXT"},
        {"capitals and charset", "Content-Type: Text/HTML; charset=utf-8\r\n\r\n<p>caps</p>\r\n", "Html", "caps", nullptr, "HTML"},
        {"no blank after the colon", "Content-Type:text/html\r\n\r\n<p>tight</p>\r\n", "Html", "tight", nullptr, "HTML"},
        {"extension header decides", "X-Original-Content-Type: text/html\r\nContent-Type: text/plain\r\n\r\n<p>x</p>\r\n",
         "Html", "x", nullptr, "HTML"},
        {"type in quotes is no html", Multipart("multipart/mixed", {kPlain, "Content-Type: \"text/html\"\r\n\r\n<p>q</p>"}),
         "Text", "plain words", "plain words", "TEXT"},
        {"NUL ends the text", "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                              "YmVmb3JlAGFmdGVy\r\n",  // "before\0after"
         "Text", "before", "before", "TEXT"},
        {"nested text part without content type", Multipart("multipart/mixed", {
             "Content-Type: application/pdf\r\n\r\n%PDF", "Content-Disposition: inline\r\n\r\nnested words\r\n"}),
         "Text", "nested words", "nested words", "TEXT"},
        {"addresses in angle brackets are no html", "Content-Type: text/plain\r\n\r\n"
                                                  "Write to <headoffice@example.com>\r\nor <bodyguard@example.com>\r\n",
         "Text", "Write to <headoffice@example.com>\nor <bodyguard@example.com>",
         "Write to <headoffice@example.com>\nor <bodyguard@example.com>", "TEXT"},
    };
    for (const BodyCase& c : cases) {
        MessageFolder folder;
        FakeUi ui;
        auto view = LoadedView(folder, c.message);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(view->ActivePage(), c.page);
        EXPECT_NE(Rich(*view).PlainText().find(c.shown), std::string::npos) << Rich(*view).PlainText();
        EXPECT_EQ(Rich(*view).LoadedFormat(), c.format);
        if (c.memo)
            EXPECT_EQ(Memo(*view), c.memo);
        else
            EXPECT_EQ(Memo(*view), "");
        EXPECT_EQ(Rich(*view).textCursor().position(), 0);
    }
}

TEST(DisplayBody, UpperCasesBodyTagsAndMakesLineEndsCrLf) {
    MessageFolder folder;
    FakeUi ui;
    auto view = LoadedView(folder, "Content-Type: text/html\r\n\r\n<html><body class=x>a</Body>\nb\r</body></html>");
    EXPECT_EQ(Rich(*view).LoadedText(), "<html><BODY class=x>a</BODY>\r\nb\r\n</BODY></html>\r\n");
}

TEST(DisplayBody, MergesSeveralDocumentsIntoOne) {
    MessageFolder folder;
    FakeUi ui;
    auto view = LoadedView(folder,
                           "Content-Type: text/html\r\n\r\n"
                           "<html><head><title>one</title></head><body bgcolor=red>first</body></html>\r\n"
                           "<html><head><title>two</title></head><body>second</body><p>tail</p></html>\r\n");
    EXPECT_EQ(Rich(*view).LoadedText(),
              "<html><head><title>one</title></head><BODY bgcolor=red>first>second</BODY><p>tail</p></html>\r\n");

    view = LoadedView(folder, "Content-Type: text/html\r\n\r\n<body>a<body>b\r\n", "open.cwm");
    EXPECT_EQ(Rich(*view).LoadedText(), "<BODY>a>b\r\n</BODY>");
}

TEST(DisplayBody, EmptyHtmlBodyLoadsTheEmptyText) {
    MessageFolder folder;
    FakeUi ui;
    auto view = LoadedView(folder, "Content-Type: text/html\r\n\r\n");
    EXPECT_EQ(view->ActivePage(), "Html");
    EXPECT_EQ(Rich(*view).LoadedText(), "");
}

TEST(DisplayBody, PlaceholderIsMadeOnceAndKeptByTheWindow) {
    MessageFolder folder;
    FakeUi ui;
    auto view = LoadedView(folder, Multipart("multipart/mixed", {"Content-Type: image/png\r\n\r\nx"}));
    mime::TMimePart* placeholder = EmailViewTestAccess::Placeholder(*view);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(view->FindTextBodyPart(), placeholder);
    view->DisplayBody();
    EXPECT_EQ(EmailViewTestAccess::Placeholder(*view), placeholder);
    EXPECT_EQ(Memo(*view), "(message text is empty)");
}

// The part tree is built by hand here: the search depends on header lines and order only.
TEST(FindPartOfType, SearchesDepthFirstBelowThePartOnly) {
    mime::TMimePart root;
    root.Headers().Add("Content-Type: text/html");
    mime::TMimePart& a = root.AppendPart();
    a.Headers().Add("Content-Type: multipart/related");
    mime::TMimePart& a1 = a.AppendPart();
    a1.Headers().Add("content-type: TEXT/HTML; charset=x");
    mime::TMimePart& b = root.AppendPart();
    b.Headers().Add("Content-Type: text/html");
    TfrmEmailView view;
    EXPECT_EQ(view.FindPartOfType(&root, "text/html"), &a1);  // a's subtree before b; root itself not tested
    EXPECT_EQ(view.FindPartOfType(&root, "Text/Plain"), nullptr);
    EXPECT_EQ(view.FindPartOfType(&a1, "text/html"), nullptr);
}

TEST(DisplayBody, TextIsDecodedOnceWhateverItDeclares) {
    // Latin-1 "café" in an HTML text that declares Latin-1: converted to UTF-8 by the
    // library when it is a text/plain part, kept as it is when it is an HTML part.
    const std::string document =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\"></head>"
        "<body><p>caf\xE9</p></body></html>\r\n";
    for (const char* type : {"text/plain", "text/html"}) {
        SCOPED_TRACE(type);
        MessageFolder folder;
        FakeUi ui;
        auto view = LoadedView(folder, std::string("Content-Type: ") + type +
                                           "; charset=iso-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + document);
        EXPECT_EQ(view->ActivePage(), "Html");
        EXPECT_NE(Rich(*view).PlainText().find("caf\xC3\xA9"), std::string::npos) << Rich(*view).PlainText();
        EXPECT_EQ(Rich(*view).PlainText().find("\xC3\x83"), std::string::npos) << Rich(*view).PlainText();
    }
}

TEST(PartContentType, ReadsTheFirstLineHoldingContentTypeOrGivesTheDefaultType) {
    struct Case {
        std::vector<const char*> headers;
        const char* type;
    };
    const Case cases[] = {
        {{"Subject: x", "Content-Type: Text/HTML; charset=utf-8"}, "text/html"},
        {{"Content-Type:text/plain"}, "text/plain"},
        {{"Content-Type: text/html (comment)"}, "text/html (comment)"},
        {{"Content-Type: \"text/html\""}, "\"text/html\""},
        {{"X-Note: the content-type: image/gif; here", "Content-Type: text/plain"}, "image/gif"},
        {{"Content-Type: a content-type: b"}, "a"},
        {{"Content-Type:"}, ""},
        {{"Subject: none"}, "text/plain"},
        {{}, "text/plain"},
    };
    for (const Case& c : cases) {
        mime::TMimePart part;
        for (const char* h : c.headers) part.Headers().Add(h);
        EXPECT_EQ(TfrmEmailView::PartContentType(&part), c.type);
    }
    // Parts of a parsed message: without a Content-Type line, a part has the type its
    // place gives it.
    MessageFolder folder;
    FakeUi ui;
    auto view = LoadedView(folder, Multipart("multipart/mixed", {
        "X-Note: plain by default\r\n\r\ntext\r\n",
        "Content-Type: multipart/digest; boundary=\"DD\"\r\n\r\n--DD\r\n\r\nFrom: x@example.com\r\n\r\nmail\r\n--DD--\r\n"}));
    mime::TMimePart& root = view->Message()->MessagePart();
    ASSERT_EQ(root.PartCount(), 2);
    EXPECT_EQ(TfrmEmailView::PartContentType(root.PartAt(0)), "text/plain");
    ASSERT_EQ(root.PartAt(1)->PartCount(), 1);
    EXPECT_EQ(TfrmEmailView::PartContentType(root.PartAt(1)->PartAt(0)), "message/rfc822");
}

}  // namespace
