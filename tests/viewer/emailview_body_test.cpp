// Which body a user sees, on which page, across message shapes.
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "emailview_test_support.h"
#include "mime/mimemess.h"
#include "mime/mimepart.h"
#include "test_files.h"

namespace {

// Reads the memo control named edText and converts it to std::string, so the cases below compare
// it directly with string literals.
std::string Memo(const TfrmEmailView& view) { return FindIn<QPlainTextEdit>(view, "edText")->toPlainText().toStdString(); }
// Dereferences the found pointer without a check, so a missing wpEdPreview control fails at the
// call rather than at an expectation.
RichTextView& Rich(const TfrmEmailView& view) { return *FindIn<RichTextView>(view, "wpEdPreview"); }

// Builds one multipart entity: the Content-Type line with the boundary, a blank line, a preamble
// line, each part after its own delimiter line, and then the closing delimiter. For example,
// Multipart("multipart/mixed", {kPlain}) gives the header, "preamble", "--BB", kPlain and
// "--BB--", each ending in CRLF. Pass another boundary for a nested entity, as the cases with "IN"
// do.
std::string Multipart(const std::string& type, const std::vector<std::string>& parts, const std::string& boundary = "BB") {
    std::string m = "Content-Type: " + type + "; boundary=\"" + boundary + "\"\r\n\r\npreamble\r\n";
    for (const std::string& p : parts) {
        m += "--" + boundary + "\r\n" + p;
        // Adds CRLF only when the part does not already end with one, so the next delimiter always
        // starts its own line. "%PDF" gets one added; kPlain does not. A part shorter than two
        // characters always gets one.
        if (p.size() < 2 || p.compare(p.size() - 2, 2, "\r\n") != 0) m += "\r\n";
    }
    return m + "--" + boundary + "--\r\n";
}
// kPlain and kHtml are complete entities, header and body, so they serve both as whole messages
// and as parts inside Multipart.
const std::string kPlain = "Content-Type: text/plain\r\n\r\nplain words\r\n";
const std::string kHtml = "Content-Type: text/html\r\n\r\n<html><body><p>html words</p></body></html>\r\n";

// One row of the display table. The what field labels the row in failure traces, and page is the
// name the view must report as active.
struct BodyCase {
    const char* what;
    std::string message;
    const char* page;
    // This is matched as a substring of the control's plain text, not compared whole.
    const char* shown;    // text the rich-text control shows
    const char* memo;     // memo text, or nullptr when the memo is not touched
    const char* format;   // format the control read: "HTML" or "TEXT"
};

TEST(DisplayBody, ChoosesTheBodyAcrossMessageShapes) {
    // Where memo and shown differ, as in the single-quoted boundary case, the memo holds the whole
    // body as it stands with LF line ends, while shown is only the part that must appear in the
    // control.
    const BodyCase cases[] = {
        {"single html", kHtml, "Html", "html words", nullptr, "HTML"},
        {"alternative plain then html", Multipart("multipart/alternative", {kPlain, kHtml}), "Html", "html words", nullptr, "HTML"},
        {"alternative html then plain", Multipart("multipart/alternative", {kHtml, kPlain}), "Html", "html words", nullptr, "HTML"},
        // The body comes from the message's own parts: not from an attached file, not from
        // a forwarded or returned message, not from a stray empty part.
        {"html attachment is no body", Multipart("multipart/mixed", {kPlain,
             "Content-Type: text/html\r\nContent-Disposition: attachment; filename=a.html\r\n\r\n<p>attached page</p>"}),
         "Text", "plain words", "plain words", "TEXT"},
        {"attached multipart is no body", Multipart("multipart/mixed", {kPlain,
             "Content-Type: multipart/alternative; boundary=\"AA\"\r\nContent-Disposition: attachment\r\n\r\n"
             "--AA\r\n" + kHtml + "--AA--\r\n"}),
         "Text", "plain words", "plain words", "TEXT"},
        {"html inside a forwarded message is no body", Multipart("multipart/mixed", {
             "Content-Type: application/pdf\r\n\r\n%PDF",
             "Content-Type: message/rfc822\r\n\r\n" + Multipart("multipart/alternative", {kHtml}, "IN")}),
         "Text", "(message text is empty)", "(message text is empty)", "TEXT"},
        {"text with a forwarded html message", Multipart("multipart/mixed", {
             "Content-Type: text/plain\r\n\r\nSee the mail below.\r\n",
             "Content-Type: message/rfc822\r\n\r\nSubject: fwd\r\n" + kHtml}),
         "Text", "See the mail below.", "See the mail below.", "TEXT"},
        {"delivery report", Multipart("multipart/report; report-type=delivery-status", {
             "Content-Type: text/plain\r\n\r\nThe mailbox bob@example.com does not exist.\r\n",
             "Content-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; mx.example.com\r\n\r\n"
             "Final-Recipient: rfc822; bob@example.com\r\nAction: failed\r\nStatus: 5.1.1\r\n",
             "Content-Type: message/rfc822\r\n\r\nSubject: returned\r\n" +
                 Multipart("multipart/alternative", {kPlain, kHtml}, "IN")}),
         "Text", "does not exist", "The mailbox bob@example.com does not exist.", "TEXT"},
        {"stray empty part before the text", "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
             "--b\r\nContent-Type: multipart/alternative; boundary=\"b-alt\"\r\n\r\n"
             "--b-alt\r\nContent-Type: text/plain\r\n\r\nHello\r\n--b-alt--\r\n--b--\r\n",
         "Text", "Hello", "Hello", "TEXT"},
        {"two content-type lines: the library's reading", Multipart("multipart/mixed", {
             "Content-Type: multipart/alternative; boundary=\"none\"\r\nContent-Type: text/plain\r\n\r\nHello\r\n"}),
         "Text", "Hello", "Hello", "TEXT"},
        // No delimiter line: the body is shown as text.
        {"boundary in single quotes", "Content-Type: multipart/mixed; boundary='q1'\r\n\r\n"
             "--q1\r\nContent-Type: text/plain\r\n\r\nDelivery failed.\r\n--q1--\r\n",
         "Text", "Delivery failed.", "--q1\nContent-Type: text/plain\n\nDelivery failed.\n--q1--", "TEXT"},
        {"boundary cut short, nested", Multipart("multipart/mixed", {
             "Content-Type: multipart/alternative; boundary=\"cut\"\r\n\r\n--cutoff\r\nnot a delimiter\r\n"}),
         "Text", "not a delimiter", "--cutoff\nnot a delimiter", "TEXT"},
        {"no content type", "Subject: s\r\n\r\nline one\r\nline two\r\n", "Text", "line one\nline two", "line one\nline two", "TEXT"},
        {"no content type, body tag in lower case", "\r\nsee <body>bold</body>\r\n", "Html", "bold",
         "see <body>bold</body>", "HTML"},
        {"calendar root", "Content-Type: text/calendar\r\n\r\nBEGIN:VCALENDAR\r\n", "Text", "BEGIN:VCALENDAR",
         "BEGIN:VCALENDAR", "TEXT"},
        {"nothing textual", Multipart("multipart/mixed", {"Content-Type: application/pdf\r\n\r\n%PDF"}), "Text",
         "(message text is empty)", "(message text is empty)", "TEXT"},
        {"capitals and charset", "Content-Type: Text/HTML; charset=utf-8\r\n\r\n<p>caps</p>\r\n", "Html", "caps", nullptr, "HTML"},
        {"no blank after the colon", "Content-Type:text/html\r\n\r\n<p>tight</p>\r\n", "Html", "tight", nullptr, "HTML"},
        {"only the Content-Type line decides", "X-Original-Content-Type: text/html\r\nContent-Type: text/plain\r\n\r\n<p>x</p>\r\n",
         "Text", "<p>x</p>", "<p>x</p>", "TEXT"},
        {"type in quotes is no html", Multipart("multipart/mixed", {kPlain, "Content-Type: \"text/html\"\r\n\r\n<p>q</p>"}),
         "Text", "plain words", "plain words", "TEXT"},
        {"NUL shows as U+FFFD", "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                                "YmVmb3JlAGFmdGVy\r\n",  // "before\0after"
         "Text", "before\uFFFDafter", "before\uFFFDafter", "TEXT"},
        {"nested text part without content type", Multipart("multipart/mixed", {
             "Content-Type: application/pdf\r\n\r\n%PDF", "Content-Disposition: inline\r\n\r\nnested words\r\n"}),
         "Text", "nested words", "nested words", "TEXT"},
        {"addresses in angle brackets are no html", "Content-Type: text/plain\r\n\r\n"
                                                  "Write to <headoffice@example.com>\r\nor <bodyguard@example.com>\r\n",
         "Text", "Write to <headoffice@example.com>\nor <bodyguard@example.com>",
         "Write to <headoffice@example.com>\nor <bodyguard@example.com>", "TEXT"},
    };
    // Each row gets a fresh folder and FakeUi, so written files and recorded UI calls do not carry
    // over between rows.
    for (const BodyCase& c : cases) {
        MessageFolder folder;
        FakeUi ui;
        auto view = LoadedView(folder, c.message);
        // The trace starts after LoadedView, so it labels failed expectations but not a failure
        // inside loading.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(view->ActivePage(), c.page);
        // Uses find rather than equality because the control's plain text may hold more than the
        // expected piece. On failure the whole text is printed.
        EXPECT_NE(Rich(*view).PlainText().find(c.shown), std::string::npos) << Rich(*view).PlainText();
        EXPECT_EQ(Rich(*view).LoadedFormat(), c.format);
        // A null memo means the HTML path leaves the memo empty. Every other row checks the memo
        // text exactly.
        if (c.memo)
            EXPECT_EQ(Memo(*view), c.memo);
        else
            EXPECT_EQ(Memo(*view), "");
        // After every load the cursor of the rich-text control must sit at the start.
        EXPECT_EQ(Rich(*view).textCursor().position(), 0);
    }
}

TEST(DisplayBody, UpperCasesBodyTagsAndMakesLineEndsCrLf) {
    MessageFolder folder;
    FakeUi ui;
    // The input mixes a lower-case tag with an attribute, "</Body>", a lone LF and a lone CR. The
    // expected text keeps the attribute, upper-cases each body tag, turns both the LF and the CR
    // into CRLF, and appends a final CRLF.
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
    // Only the first document's head and body attributes survive. The second document's body
    // content joins the first body, and the "<p>tail</p>" after the second body is kept before the
    // closing html tag.
    EXPECT_EQ(Rich(*view).LoadedText(),
              "<html><head><title>one</title></head><BODY bgcolor=red>first>second</BODY><p>tail</p></html>\r\n");

    // This is a second load into the same folder under its own file name. Two opening body tags
    // with no closing one yield a single "</BODY>", placed after the final CRLF.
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
    // The only part is an image, so there is no text part for the body and the window must supply
    // one.
    auto view = LoadedView(folder, Multipart("multipart/mixed", {"Content-Type: image/png\r\n\r\nx"}));
    mime::TMimePart* placeholder = EmailViewTestAccess::Placeholder(*view);
    ASSERT_NE(placeholder, nullptr);
    // FindTextBodyPart returns the window's own placeholder pointer, not a part of the message.
    EXPECT_EQ(view->FindTextBodyPart(), placeholder);
    // Displaying again must reuse the same placeholder, which the next line checks by pointer
    // identity.
    view->DisplayBody();
    EXPECT_EQ(EmailViewTestAccess::Placeholder(*view), placeholder);
    EXPECT_EQ(Memo(*view), "(message text is empty)");
}

// The part tree is built by hand here: the search depends on the types, dispositions and
// order of the parts only.
TEST(FindPartOfType, SearchesTheMessagesOwnPartsDepthFirstBelowThePart) {
    // Appends a child to parent, adds its header lines, and adds a body line only when body is
    // non-empty. It then calls ReadHeaderFields so type and disposition are parsed. The returned
    // pointer refers into parent's tree.
    const auto add = [](mime::TMimePart& parent, std::vector<const char*> headers, const char* body = "x") {
        mime::TMimePart& part = parent.AppendPart();
        for (const char* h : headers) part.Headers().Add(h);
        if (*body) part.PartBody().Add(body);
        part.ReadHeaderFields();
        return &part;
    };
    mime::TMimePart root;
    root.Headers().Add("Content-Type: text/html");
    root.ReadHeaderFields();
    mime::TMimePart* forwarded = add(root, {"Content-Type: message/rfc822"});
    add(*forwarded, {"Content-Type: text/html"});
    add(root, {"Content-Type: text/html", "Content-Disposition: ATTACHMENT; filename=a.html"});
    mime::TMimePart* attached = add(root, {"Content-Type: multipart/mixed", "Content-Disposition: attachment"});
    add(*attached, {"Content-Type: text/html"});
    add(root, {}, "");  // a stray empty part, text/plain by default
    mime::TMimePart* a = add(root, {"Content-Type: multipart/related"});
    mime::TMimePart* a1 = add(*a, {"content-type: TEXT/HTML; charset=x"});
    mime::TMimePart* b = add(root, {"Content-Type: text/html", "Content-Disposition: inline"});
    mime::TMimePart* plain = add(root, {}, " ");  // no header, but a body: text/plain
    TfrmEmailView view;
    // Skipped in order: the forwarded rfc822 subtree, the html part whose disposition is
    // ATTACHMENT in capitals, the attached multipart's subtree and the empty part. The search then
    // descends into a, where a1 matches even though its header uses mixed case and carries a
    // charset. b comes later, so it loses.
    EXPECT_EQ(view.FindPartOfType(&root, "text/html"), a1);  // a's subtree before b; root itself not tested
    EXPECT_EQ(view.FindPartOfType(&root, "Text/Plain"), nullptr);
    // a1 is a leaf and the start part is never tested itself, so nothing is found.
    EXPECT_EQ(view.FindPartOfType(a1, "text/html"), nullptr);
    (void)b;
    (void)plain;
    plain->PartBody().Add("words");
    // Once it holds words, the headerless part is found as text/plain; the lookup name's capitals
    // do not matter.
    EXPECT_EQ(view.FindPartOfType(&root, "Text/Plain"), plain);
}

TEST(DisplayBody, TextIsDecodedOnceWhateverItDeclares) {
    // Latin-1 "café" in an HTML text that declares Latin-1: converted to UTF-8 by the
    // library when it is a text/plain part, kept as it is when it is an HTML part.
    const std::string document =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\"></head>"
        "<body><p>caf\xE9</p></body></html>\r\n";
    // The same bytes are loaded once per declared type. Both rows must end on the Html page, so a
    // text/plain part carrying an HTML document is shown as HTML too.
    for (const char* type : {"text/plain", "text/html"}) {
        SCOPED_TRACE(type);
        MessageFolder folder;
        FakeUi ui;
        auto view = LoadedView(folder, std::string("Content-Type: ") + type +
                                           "; charset=iso-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + document);
        EXPECT_EQ(view->ActivePage(), "Html");
        // The UTF-8 form named in the comment above must appear in the control in both rows.
        EXPECT_NE(Rich(*view).PlainText().find("caf\xC3\xA9"), std::string::npos) << Rich(*view).PlainText();
        EXPECT_EQ(Rich(*view).PlainText().find("\xC3\x83"), std::string::npos) << Rich(*view).PlainText();
    }
}

// A NUL byte in a body hides nothing after it: it shows as U+FFFD, in the memo and in the
// control, while an item that holds it writes it out as it is.
TEST(DisplayBody, ANulByteHidesNothingAfterIt) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded NUL. A plain literal would end the std::string at "before".
    const std::string text = "before\0after the nul byte\r\nsecond line"s;
    MessageFolder folder;
    FakeUi ui;
    // The same text is used twice: as the windows-1252 body, and as an attachment named nul.txt.
    // This lets one test cover both display and saving.
    auto view = LoadedView(folder, Multipart("multipart/mixed", {
        "Content-Type: text/plain; charset=windows-1252\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + text + "\r\n",
        "Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"nul.txt\"\r\n\r\n" + text + "\r\n"}));
    view->FinishBody();
    // The NUL shows as U+FFFD and the CRLF inside the text shows as a single newline in the memo.
    EXPECT_EQ(Memo(*view), "before\uFFFDafter the nul byte\nsecond line");
    EXPECT_NE(Rich(*view).PlainText().find("before\uFFFDafter the nul byte"), std::string::npos) << Rich(*view).PlainText();

    auto* list = FindIn<QTreeWidget>(*view, "RzListView1");
    // Only the attachment is listed; the body part gets no item.
    ASSERT_EQ(list->topLevelItemCount(), 1);
    list->setCurrentItem(list->topLevelItem(0));
    // Queues the path the fake save dialog answers with, so Save1Click writes there without a
    // user.
    ui.dialogs.saveAnswers.push_back(folder.Path("saved.txt"));
    view->Save1Click();
    // The saved bytes equal text exactly, NUL included, without the CRLF that Multipart placed
    // before the next delimiter.
    EXPECT_EQ(ReadFile(folder.Path("saved.txt")), text);

    // An HTML body with a NUL, loaded under its own name. Both the text after the NUL and the
    // following paragraph must reach the control.
    view = LoadedView(folder, "Content-Type: text/html\r\n\r\n<p>before\0after</p><p>second</p>\r\n"s, "h.cwm");
    view->FinishBody();
    EXPECT_NE(Rich(*view).PlainText().find("before\uFFFDafter"), std::string::npos) << Rich(*view).PlainText();
    EXPECT_NE(Rich(*view).PlainText().find("second"), std::string::npos);
}

TEST(PartContentType, IsTheLibrarysReadingOfTheHeader) {
    struct Case {
        std::vector<const char*> headers;
        const char* type;
    };
    // Together these rows show the parsed value: lower-cased, parameters dropped, comments and
    // quotes kept, and another header that merely contains "content-type:" ignored. A later
    // Content-Type line overrides an earlier one, an empty value stays empty, and a part with no
    // Content-Type line reads as text/plain.
    const Case cases[] = {
        {{"Subject: x", "Content-Type: Text/HTML; charset=utf-8"}, "text/html"},
        {{"Content-Type:text/plain"}, "text/plain"},
        {{"Content-Type: text/html (comment)"}, "text/html (comment)"},
        {{"Content-Type: \"text/html\""}, "\"text/html\""},
        {{"X-Note: the content-type: image/gif; here", "Content-Type: text/plain"}, "text/plain"},
        {{"Content-Type: multipart/alternative; boundary=x", "Content-Type: text/plain"}, "text/plain"},
        {{"Content-Type: application"}, "application"},
        {{"Content-Type:"}, ""},
        {{"Subject: none"}, "text/plain"},
        {{}, "text/plain"},
    };
    for (const Case& c : cases) {
        mime::TMimePart part;
        for (const char* h : c.headers) part.Headers().Add(h);
        part.ReadHeaderFields();
        EXPECT_EQ(TfrmEmailView::PartContentType(&part), c.type);
    }
    // A null part gives an empty string, not the text/plain default.
    EXPECT_EQ(TfrmEmailView::PartContentType(nullptr), "");
    // A part whose header was never read is text/plain, as the library makes it.
    mime::TMimePart unread;
    EXPECT_EQ(TfrmEmailView::PartContentType(&unread), "text/plain");
    // Parts of a parsed message: without a Content-Type line, a part has the type its
    // place gives it.
    MessageFolder folder;
    FakeUi ui;
    // The first part has no Content-Type line. The second is a digest whose single part starts
    // with a blank line, so it has no header lines at all.
    auto view = LoadedView(folder, Multipart("multipart/mixed", {
        "X-Note: plain by default\r\n\r\ntext\r\n",
        "Content-Type: multipart/digest; boundary=\"DD\"\r\n\r\n--DD\r\n\r\nFrom: x@example.com\r\n\r\nmail\r\n--DD--\r\n"}));
    mime::TMimePart& root = view->Message()->MessagePart();
    ASSERT_EQ(root.PartCount(), 2);
    // With no Content-Type line, a part under multipart/mixed reads as text/plain.
    EXPECT_EQ(TfrmEmailView::PartContentType(root.PartAt(0)), "text/plain");
    ASSERT_EQ(root.PartAt(1)->PartCount(), 1);
    // Under multipart/digest the same lack of a header gives message/rfc822 instead.
    EXPECT_EQ(TfrmEmailView::PartContentType(root.PartAt(1)->PartAt(0)), "message/rfc822");
}

}  // namespace
