/*
 * Tests TMimeMess with its TMessHeader: parsing raw lines into header fields and a tree of
 * TMimePart, where the header ends, how priority lines are ranked, how reparsing resets state, how
 * fields are written in front of a body, and how a caller's own header class is plugged in. The
 * usual path is ParseText: set the text into Lines(), then call ParseMessage. ParseMessage fills
 * both the header and the root part from the same lines, so content fields and body land in
 * MessagePart().
 */
#include "mime/mimemess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mime/charsets.h"
#include "mime/maildates.h"
#include "mime/mimeinln.h"

using namespace mime;
using Lines = std::vector<std::string>;

namespace {

// The text must be in Lines() before ParseMessage runs, since parsing reads from there.
std::unique_ptr<TMimeMess> ParseText(const std::string& text) {
    auto message = std::make_unique<TMimeMess>();
    message->Lines().SetText(text);
    message->ParseMessage();
    return message;
}

// A header class of a caller's own: recognises one more field and counts resets.
class TTicketHeader : public TMessHeader {
public:
    // "X-Ticket: " lines are claimed before the base class sees them, so they never reach
    // CustomHeaders. The match is case-sensitive and includes the blank; every other line falls
    // through to the base.
    bool AcceptLine(std::string_view line) override {
        if (line.substr(0, 10) == "X-Ticket: ") {
            Ticket = std::string(line.substr(10));
            return true;
        }
        return TMessHeader::AcceptLine(line);
    }
    // The base Reset runs first, then the extra field is cleared. Resets counts the calls, so a
    // test can see that message-level resets reach this override.
    void Reset() override {
        TMessHeader::Reset();
        Ticket.clear();
        ++Resets;
    }
    std::string Ticket;
    int Resets = 0;
};

}  // namespace

// Repeated To lines append, the empty entries from ",," are dropped, and a quoted comma stays
// inside one address. The later Subject replaces the earlier, and its folded line joins with one
// blank. Message-ID loses its brackets, and X-Mailer is trimmed. "From : not me" has a blank
// before the colon, so it goes to CustomHeaders with the unknown fields. The "From:" line after
// the empty line is body.
TEST(MessHeader, ReadsTheTopLevelFields) {
    auto message = ParseText(
        "From: =?iso-8859-1?q?J=E9r=F4me?= <j@example.com>\n"
        "To: \"Doe, John\" <jd@example.com>, amy@example.com,,\n"
        "To: third@example.com\n"
        "Cc: =?utf-8?b?w6k=?= <e@example.com>\n"
        "Subject: first\n"
        "Subject: second\n"
        "  folded\n"
        "Organization: Caseway\n"
        "Reply-To: r@example.com\n"
        "Message-ID: <id-1@example.com>\n"
        "X-Mailer:  Tool 1.0 \n"
        "Date: Tue, 1 Jun 2021 10:00:00 +0000\n"
        "MIME-Version: 1.0\n"
        "Content-Type: text/plain; charset=utf-8\n"
        "From : not me\n"
        "Resent-From: other@example.com\n"
        "In-Reply-To: <x@y>\n"
        "Bcc: hidden@example.com\n"
        "\n"
        "From: body line\n");
    const TMessHeader& h = message->Header();
    // Encoded words are decoded into the system charset, so expected values are built with the
    // same call rather than fixed bytes.
    const TMimeChar cs = SystemCharset();
    EXPECT_EQ(h.From(), DecodeInlineWords("=?iso-8859-1?q?J=E9r=F4me?= <j@example.com>", cs));
    EXPECT_EQ(h.ToList().ToVector(), (Lines{"\"Doe, John\" <jd@example.com>", "amy@example.com", "third@example.com"}));
    EXPECT_EQ(h.CCList().ToVector(), (Lines{DecodeInlineWords("=?utf-8?b?w6k=?= <e@example.com>", cs)}));
    EXPECT_EQ(h.Subject(), "second folded");
    EXPECT_EQ(h.Organization(), "Caseway");
    EXPECT_EQ(h.ReplyTo(), "r@example.com");
    EXPECT_EQ(h.MessageID(), "id-1@example.com");
    EXPECT_EQ(h.XMailer(), "Tool 1.0");
    EXPECT_EQ(h.Date(), ParseMailDate("Tue, 1 Jun 2021 10:00:00 +0000"));
    EXPECT_NE(h.Date(), 0);
    EXPECT_EQ(h.CustomHeaders().ToVector(), (Lines{"From : not me", "Resent-From: other@example.com",
                                                   "In-Reply-To: <x@y>", "Bcc: hidden@example.com"}));
    // The root part takes the content fields from the same lines.
    EXPECT_EQ(message->MessagePart().Charset(), "UTF-8");
    EXPECT_EQ(message->MessagePart().PartBody().ToVector(), (Lines{"From: body line"}));
    EXPECT_EQ(message->MessagePart().Lines(), message->Lines());
}

// A leading empty line means an empty header, so "From: a@b" becomes body. Text with no empty line
// is all header. Empty text gives a root with no parts.
TEST(MessHeader, MessagesWithoutHeaderOrWithoutBody) {
    auto noHeader = ParseText("\nFrom: a@b\nbody\n");
    EXPECT_EQ(noHeader->Header().From(), "");
    EXPECT_TRUE(noHeader->Header().CustomHeaders().Empty());
    EXPECT_EQ(noHeader->Header().Date(), 0);
    EXPECT_EQ(noHeader->Header().Priority(), MP_unknown);
    EXPECT_EQ(noHeader->MessagePart().PartBody().ToVector(), (Lines{"From: a@b", "body"}));

    auto allHeader = ParseText("Subject: s\nX-A: 1\nFrom: f");
    EXPECT_EQ(allHeader->Header().Subject(), "s");
    EXPECT_EQ(allHeader->Header().From(), "f");
    EXPECT_EQ(allHeader->Header().CustomHeaders().ToVector(), (Lines{"X-A: 1"}));

    auto empty = ParseText("");
    EXPECT_EQ(empty->MessagePart().PartCount(), 0);
    EXPECT_EQ(empty->Header().MessageID(), "");
}

TEST(MimeMess, HeaderWithoutEmptyLineEndsBeforeTheFirstLineThatIsNoField) {
    // The top header runs straight into the first delimiter line, and the
    // part's header straight into its text; Python's email package reads both
    // so.
    auto message = ParseText(
        "From sender@example.com Tue Jun  1 10:00:00 2021\r\n"
        "From: a@example.com\r\n"
        "Subject: no empty line\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n"
        "--b\r\n"
        "Content-Type: text/plain\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
        "aGVsbG8gdGhlcmU=\r\n"
        "--b\r\n"
        "Content-Type: text/plain\r\n"
        "X-Note: runs into its text\r\n"
        "second line\r\n"
        "--b--\r\n");
    const TMessHeader& header = message->Header();
    EXPECT_EQ(header.From(), "a@example.com");
    EXPECT_EQ(header.Subject(), "no empty line");
    EXPECT_EQ(header.CustomHeaders().ToVector(), (Lines{"From sender@example.com Tue Jun  1 10:00:00 2021"}));

    // The top header ended at "--b", so nothing lies before the first part and PrePart stays
    // empty. The mbox "From " line did not end the header; it went to CustomHeaders.
    TMimePart& root = message->MessagePart();
    EXPECT_EQ(root.PrimaryCode(), MP_MULTIPART);
    EXPECT_TRUE(root.PrePart().Empty());
    ASSERT_EQ(root.PartCount(), 2);
    TMimePart& first = *root.PartAt(0);
    // DecodedLines holds the base64 text only after UnpackBody has run.
    first.UnpackBody();
    EXPECT_EQ(first.DecodedLines().Data(), "hello there");
    const TMimePart& second = *root.PartAt(1);
    EXPECT_EQ(second.Headers().ToVector(), (Lines{"Content-Type: text/plain", "X-Note: runs into its text"}));
    EXPECT_EQ(second.PartBody().ToVector(), (Lines{"second line"}));
    EXPECT_TRUE(root.PartBody().Empty());
}

// X-Priority 1–2 is high, 3 normal, 4–5 low. Anything else is unknown, including 0, negatives and
// an overflowing number, while "003" still reads as 3. Priority words match in any case, and an
// unknown or missing word gives unknown.
TEST(MessHeader, PriorityOfALine) {
    struct Case {
        const char* line;
        TMessPriority priority;
    };
    const Case cases[] = {
        {"X-Priority: 1 (Highest)", MP_high}, {"X-Priority: 2", MP_high},     {"X-Priority: 3", MP_normal},
        {"X-Priority: 4", MP_low},            {"X-Priority: 5", MP_low},      {"X-Priority: 0", MP_unknown},
        {"X-Priority: 7", MP_unknown},        {"X-Priority: -1", MP_unknown}, {"X-Priority: 003", MP_normal},
        {"Priority: URGENT", MP_high},        {"Priority: highest", MP_high}, {"Priority: Medium", MP_normal},
        {"Priority: non-urgent", MP_low},     {"Priority: no-priority", MP_low},
        {"Priority: soon", MP_unknown},       {"Priority:", MP_unknown},
        {"X-Priority: 99999999999999999999999", MP_unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(TMessHeader::PriorityOf(c.line), c.priority) << c.line;
}

// A Priority line with a known word wins: "urgent" beats X-Priority 5. An unknown word such as
// "whenever" lets X-Priority decide. X-Priority ranks above X-MSMail-Priority, and among repeated
// X-Priority lines the last one counts.
TEST(MessHeader, PriorityLinesRankPriorityOverXPriorityOverMsMail) {
    struct Case {
        const char* lines;
        TMessPriority priority;
    };
    const Case cases[] = {
        {"Priority: urgent\nX-Priority: 5\n", MP_high},
        {"Priority: whenever\nX-Priority: 5\n", MP_low},
        {"X-MSMail-Priority: High\nX-Priority: 3\n", MP_normal},
        {"X-MSMail-Priority: Low\n", MP_low},
        {"X-Priority: 1\nX-Priority: 5\n", MP_low},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseText(c.lines)->Header().Priority(), c.priority) << c.lines;
}

// A second ParseMessage forgets Subject, the earlier To and the priority, but keeps a CharsetCode
// the caller set.
TEST(MessHeader, ParsingAgainForgetsEarlierFieldsButKeepsCharsetCode) {
    auto message = ParseText("Subject: one\nTo: a@b\nX-Priority: 1\n");
    message->Header().SetCharsetCode(TMimeChar::ISO_8859_1);
    message->Lines().SetText("To: c@d\n");
    message->ParseMessage();
    EXPECT_EQ(message->Header().Subject(), "");
    EXPECT_EQ(message->Header().ToList().ToVector(), (Lines{"c@d"}));
    EXPECT_EQ(message->Header().Priority(), MP_unknown);
    EXPECT_EQ(message->Header().CharsetCode(), TMimeChar::ISO_8859_1);
}

// WriteLines inserts the fields before the lines already there; the list's own empty line then
// separates them from "body". A header without a date gets one filled in. Even an empty header
// writes "From: ".
TEST(MessHeader, WriteLinesPutsTheFieldsInFront) {
    TMessHeader header;
    header.SetFrom("a@example.com");
    TLineList lines{"", "body"};
    header.WriteLines(lines);
    ASSERT_EQ(lines.Count(), 6u);
    EXPECT_EQ(lines[0], "From: " + EncodeHeaderAddress("a@example.com", header.CharsetCode()));
    EXPECT_NE(header.Date(), 0);
    EXPECT_EQ(lines[1], "Date: " + FormatMailDate(header.Date()));
    EXPECT_EQ(lines[2], "MIME-Version: 1.0 (produced by Caseway MIME library)");
    EXPECT_EQ(lines[3], "X-mailer: Caseway E-Mail Viewer");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "body");

    TMessHeader empty;
    TLineList none;
    empty.WriteLines(none);
    EXPECT_EQ(none[0], "From: ");
}

// The field order is From, To, Subject, Date, CC, Organization, MIME-Version, X-mailer,
// Message-ID, Reply-To, the three priority lines, then custom lines. Empty To entries are kept,
// but empty custom lines are dropped. Message-ID is trimmed and bracketed, and Reply-To keeps only
// the address. MP_low writes non-urgent, 5 and low. MP_high writes urgent, 1 and High.
TEST(MessHeader, WriteLinesWritesEveryFieldInOrder) {
    TMessHeader h;
    h.ToList().Add("a@x");
    h.ToList().Add("");
    h.ToList().Add("c@x");
    h.CCList().Add("d@x");
    h.SetSubject("Hi");
    h.SetOrganization("Org");
    h.SetXMailer("Mine");
    h.SetMessageID(" id@x ");
    h.SetReplyTo("Name <r@x>");
    h.SetPriority(MP_low);
    h.SetDate(44000.5);
    h.CustomHeaders().Add("X-One: 1");
    h.CustomHeaders().Add("");
    TLineList lines;
    h.WriteLines(lines);
    const TMimeChar cs = h.CharsetCode();
    auto addr = [cs](const char* a) { return EncodeHeaderAddress(a, cs); };
    EXPECT_EQ(lines.ToVector(),
              (Lines{"From: " + addr(""), "To: " + addr("a@x") + ", " + addr("") + ", " + addr("c@x"),
                     "Subject: " + EncodeHeaderText("Hi", cs), "Date: " + FormatMailDate(44000.5),
                     "CC: " + addr("d@x"), "Organization: " + EncodeHeaderText("Org", cs),
                     "MIME-Version: 1.0 (produced by Caseway MIME library)", "X-mailer: Mine", "Message-ID: <id@x>",
                     "Reply-To: r@x", "Priority: non-urgent", "X-Priority: 5", "X-MSMAIL-Priority: low",
                     "X-One: 1"}));

    h.SetPriority(MP_high);
    TLineList high;
    h.WriteLines(high);
    EXPECT_EQ(high[10], "Priority: urgent");
    EXPECT_EQ(high[11], "X-Priority: 1");
    EXPECT_EQ(high[12], "X-MSMAIL-Priority: High");
}

// The message creates its header from the given class, so ParseMessage routes each line through
// the override. Resets of at least 2 shows that parsing reaches the override's Reset. The
// message's Reset then clears its lines, the ticket field and the root part's headers.
TEST(MimeMess, HeaderClassOfTheCallersOwn) {
    auto message = TMimeMess::CreateForHeaderClass(TMessHeader::MessHeaderClass<TTicketHeader>());
    message->Lines().SetText("X-Ticket: 42\nX-Other: 1\nSubject: s\n\nbody\n");
    message->ParseMessage();
    auto& header = dynamic_cast<TTicketHeader&>(message->Header());
    EXPECT_EQ(header.Ticket, "42");
    EXPECT_EQ(header.Subject(), "s");
    EXPECT_EQ(header.CustomHeaders().ToVector(), (Lines{"X-Other: 1"}));
    EXPECT_GE(header.Resets, 2);

    message->Reset();
    EXPECT_TRUE(message->Lines().Empty());
    EXPECT_EQ(header.Ticket, "");
    EXPECT_TRUE(message->MessagePart().Headers().Empty());
}

// A quoted boundary holding "==" is matched in the delimiter lines. The html part is second, and
// its base64 body decodes only after UnpackBody.
TEST(MimeMess, ParsesAMultipartMessageIntoATree) {
    auto message = ParseText(
        "From: a@b\r\n"
        "Content-Type: multipart/alternative; boundary=\"==alt\"\r\n"
        "\r\n"
        "--==alt\r\n"
        "Content-Type: text/plain; charset=us-ascii\r\n"
        "\r\n"
        "plain\r\n"
        "--==alt\r\n"
        "Content-Type: text/html\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
        "PGI+aGk8L2I+\r\n"
        "--==alt--\r\n");
    const TMimePart& root = message->MessagePart();
    EXPECT_EQ(root.PrimaryCode(), MP_MULTIPART);
    ASSERT_EQ(root.PartCount(), 2);
    TMimePart& html = *root.PartAt(1);
    html.UnpackBody();
    EXPECT_EQ(html.DecodedLines().Data(), "<b>hi</b>");
}
