/*
 * Checks how a MIME part reads its header fields and splits its lines into a tree of nested parts.
 * Parse sets the part's nesting limit before ParseLines, because splitting reads it; -1 is the
 * default, and nested parts report it too. The header cases cover where the header block ends,
 * content type, encoding, disposition and file name fields (RFC 2231 forms included), and setters
 * that keep names and codes in step. The tree cases cover preamble and epilogue, delimiter
 * matching, digest defaults, message parts, uuencode begin lines, Reset, and the limits on nesting
 * depth and part count, which a parse reports through UnsplitBy, UnsplitText and LimitsMet.
 */
#include "mime/mimepart.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mime/charsets.h"
#include "mime/mimeinln.h"
#include "mime/partwalk.h"

using namespace mime;
using Lines = std::vector<std::string>;

namespace {

// A limit of 0 keeps the root unsplit; -1 lets splitting go on down to the fixed nesting limit.
std::unique_ptr<TMimePart> Parse(const std::string& text, int maxSubLevel = -1) {
    auto part = std::make_unique<TMimePart>();
    part->SetMaxSubLevel(maxSubLevel);
    part->Lines().SetText(text);
    part->ParseLines();
    return part;
}

// The second nested part has no header lines. The epilogue's first line ends in blanks and a TAB,
// which the split drops.
const char* const kMultipart =
    "Content-Type: multipart/mixed; boundary=\"b1\"\n"
    "\n"
    "preamble\n"
    "--b1\n"
    "Content-Type: text/plain\n"
    "\n"
    "first\n"
    "--b1\n"
    "\n"
    "second\n"
    "--b1--\n"
    "epilogue  \t\n"
    "more\n";

}  // namespace

// Without a blank line, every line is a header and the body is empty. A first line of blanks alone
// ends an empty header block.
TEST(MimePartHeader, HeaderBlockEndsAtFirstBlankLogicalLine) {
    auto all = Parse("Subject: a\nX-Other: b\n");
    EXPECT_EQ(all->Headers().ToVector(), (Lines{"Subject: a", "X-Other: b"}));
    EXPECT_TRUE(all->PartBody().Empty());

    auto blanks = Parse("   \nbody\n");
    EXPECT_TRUE(blanks->Headers().Empty());
    EXPECT_EQ(blanks->PartBody().ToVector(), (Lines{"body"}));

    // A line of blanks that a continuation line follows starts a header line.
    auto continued = Parse("   \n\tcontinued\n\nbody\n");
    // The TAB of the continuation turns into one blank after the three blanks, giving four blanks
    // before "continued".
    EXPECT_EQ(continued->Headers().ToVector(), (Lines{"    continued"}));
    EXPECT_EQ(continued->PartBody().ToVector(), (Lines{"body"}));

    // After a header line, a line of blanks continues it.
    auto folded = Parse("Subject: a\n   \n\tb\nX: y\n\nbody\n");
    // "Subject: a", a line of three blanks and "\tb" fold into one field with two blanks before
    // "b".
    EXPECT_EQ(folded->Headers().ToVector(), (Lines{"Subject: a  b", "X: y"}));
    EXPECT_EQ(folded->PartBody().ToVector(), (Lines{"body"}));
}

// The defaults are lowercase names, unlike parsed fields, which come out uppercase. The default
// charset is the system charset's name, and the target charset is the system charset.
TEST(MimePartHeader, PartWithoutContentFieldsGetsDefaults) {
    auto part = Parse("Subject: x\n\nbody\n");
    EXPECT_EQ(part->Primary(), "text");
    EXPECT_EQ(part->Secondary(), "plain");
    EXPECT_EQ(part->PrimaryCode(), MP_TEXT);
    EXPECT_EQ(part->Encoding(), "8BIT");
    EXPECT_EQ(part->EncodingCode(), ME_8BIT);
    EXPECT_EQ(part->DefaultCharset(), CharsetName(SystemCharset()));
    EXPECT_EQ(part->Charset(), part->DefaultCharset());
    EXPECT_EQ(part->CharsetCode(), CharsetFromName(part->DefaultCharset()));
    EXPECT_EQ(part->TargetCharset(), SystemCharset());
}

// Names are uppercased and quotes around the charset dropped. A charset on a non-text type is
// ignored in favour of the default. An unknown or empty type maps to MP_BINARY, and blanks around
// "/" are allowed. A blank before the colon means the line is not the field, so the text/plain
// defaults stay.
TEST(MimePartHeader, ContentTypeFields) {
    struct Case {
        const char* line;
        const char* primary;
        const char* secondary;
        TMimePrimary code;
        const char* charset;  // nullptr: the default charset
    };
    const Case cases[] = {
        {"Content-Type: Text/HTML; Charset=utf-8", "TEXT", "HTML", MP_TEXT, "UTF-8"},
        {"CONTENT-TYPE:text/plain;charset=\"koi8-r\"", "TEXT", "PLAIN", MP_TEXT, "KOI8-R"},
        {"content-type: image/png; charset=utf-8", "IMAGE", "PNG", MP_BINARY, nullptr},
        {"Content-Type: weird", "WEIRD", "", MP_BINARY, nullptr},
        {"Content-Type:", "", "", MP_BINARY, nullptr},
        {"Content-Type: message / rfc822", "MESSAGE", "RFC822", MP_MESSAGE, nullptr},
        {"Content-Type : text/html", "text", "plain", MP_TEXT, nullptr},
    };
    for (const Case& c : cases) {
        auto part = Parse(std::string(c.line) + "\n\nbody\n");
        SCOPED_TRACE(c.line);
        EXPECT_EQ(part->Primary(), c.primary);
        EXPECT_EQ(part->Secondary(), c.secondary);
        EXPECT_EQ(part->PrimaryCode(), c.code);
        EXPECT_EQ(part->Charset(), c.charset ? std::string(c.charset) : part->DefaultCharset());
        EXPECT_EQ(part->Headers().Count(), 1u);
    }
}

// "binary" and an empty value both map to ME_7BIT, while a part with no such field defaults to
// ME_8BIT. The stored name is trimmed and uppercased.
TEST(MimePartHeader, TransferEncodingNames) {
    struct Case {
        const char* value;
        TMimeEncoding code;
    };
    const Case cases[] = {
        {"base64", ME_BASE64},      {"Quoted-Printable", ME_QUOTED_PRINTABLE},
        {"8bit", ME_8BIT},          {"7bit", ME_7BIT},
        {"binary", ME_7BIT},        {"x-uuencode", ME_UU},
        {"X-UUE", ME_UU},           {"x-xxencode", ME_XX},
        {"", ME_7BIT},
    };
    for (const Case& c : cases) {
        auto part = Parse(std::string("Content-Transfer-Encoding: ") + c.value + "\n\nx\n");
        EXPECT_EQ(part->EncodingCode(), c.code) << c.value;
    }
    auto part = Parse("Content-Transfer-Encoding:  base64 \n\nx\n");
    EXPECT_EQ(part->Encoding(), "BASE64");
}

// The disposition is trimmed and uppercased up to its ";". The description is trimmed but keeps
// its case, and the content ID is kept as written.
TEST(MimePartHeader, DispositionDescriptionAndContentId) {
    auto part = Parse(
        "Content-Disposition:  attachment ; filename=\"a.txt\"\n"
        "Content-Description:  My File \n"
        "Content-ID: <Img1@Host>\n"
        "\nx\n");
    EXPECT_EQ(part->Disposition(), "ATTACHMENT");
    EXPECT_EQ(part->Description(), "My File");
    EXPECT_EQ(part->ContentID(), "<Img1@Host>");
    EXPECT_EQ(part->FileName(), "a.txt");
}

// A disposition file name beats the type's name whichever field comes first. Anything up to a
// backslash or a drive colon is cut, but a forward slash is kept. A multipart's name is ignored.
// An encoded word is decoded before cutting, so "C:\" inside it goes too.
TEST(MimePartHeader, FileNameSourcesAndCutting) {
    struct Case {
        const char* headers;
        std::string fileName;
    };
    const Case cases[] = {
        {"Content-Type: application/pdf; name=\"type.pdf\"\nContent-Disposition: attachment; filename=disp.pdf\n",
         "disp.pdf"},
        {"Content-Disposition: attachment; filename=disp.pdf\nContent-Type: application/pdf; name=\"type.pdf\"\n",
         "disp.pdf"},
        // A disposition file name in RFC 2231 form still beats the type's name.
        {"Content-Type: application/pdf; name=\"type.pdf\"\nContent-Disposition: attachment; filename*=x.pdf\n",
         "x.pdf"},
        {"Content-Type: application/pdf; name=\"C:\\Files\\plan.pdf\"\n", "plan.pdf"},
        {"Content-Type: application/pdf; name=\"folder/plan.pdf\"\n", "folder/plan.pdf"},
        {"Content-Type: application/pdf; name=\"c:plan.pdf\"\n", "plan.pdf"},
        {"Content-Type: multipart/mixed; name=\"ignored\"; boundary=x\n", ""},
        {"Content-Type: text/plain; name=\"note.txt\"\n", "note.txt"},
        {"Content-Type: application/pdf; name=\"=?iso-8859-1?q?C:\\a=E9.pdf?=\"\n",
         DecodeInlineWords("=?iso-8859-1?q?a=E9.pdf?=", SystemCharset())},
    };
    for (const Case& c : cases) {
        auto part = Parse(std::string(c.headers) + "\nx\n");
        EXPECT_EQ(part->FileName(), c.fileName) << c.headers;
    }
}

// Sections are joined in order, the language tag is dropped, and ISO-8859-1 bytes come out as
// UTF-8. The damaged cases show a fallback: an unknown charset reads 0xE9 as ISO-8859-1, bad or
// lone percent escapes and a missing second quote stay as written, and a lone section 1 gives no
// name.
TEST(MimePartHeader, Rfc2231FileNamesAreDecodedIntoTheTargetCharset) {
    const std::string resume = "R\xC3\xA9sum\xC3\xA9.pdf";  // in UTF-8, the system charset
    struct Case {
        const char* headers;
        std::string fileName;
    };
    const Case cases[] = {
        {"Content-Disposition: attachment; filename*=UTF-8''R%C3%A9sum%C3%A9.pdf\n", resume},
        {"Content-Disposition: attachment;\n filename*0*=ISO-8859-1'fr'R%E9sum;\n filename*1*=%E9.pdf\n", resume},
        {"Content-Type: application/pdf; name*=utf-8''R%C3%A9sum%C3%A9.pdf\n", resume},
        {"Content-Type: text/plain; name*0=\"notes \"; name*1=\"2024.txt\"\n", "notes 2024.txt"},
        // The plain form wins over the RFC 2231 one in the same field.
        {"Content-Disposition: attachment; filename*=utf-8''other.pdf; filename=\"plain.pdf\"\n", "plain.pdf"},
        // Percent-encoded path separators still cut the name.
        {"Content-Disposition: attachment; filename*=utf-8''C%3A%5Cdir%5Ca.pdf\n", "a.pdf"},
        // Decoded text is not read again as encoded words.
        {"Content-Disposition: attachment; filename*=utf-8''%3D%3Futf-8%3Fq%3Fx%3F%3D\n", "=?utf-8?q?x?="},
        // Sections without a charset are taken as written, like a plain name.
        {"Content-Disposition: attachment; filename*0=\"=?utf-8?q?R=C3=A9sum?=\"; filename*1=\"=?utf-8?q?=C3=A9.pdf?=\"\n",
         resume},
        // Damaged values give a usable name, or none.
        {"Content-Disposition: attachment; filename*=%ZZ\n", "%ZZ"},
        {"Content-Disposition: attachment; filename*=UTF-8'a.pdf\n", "UTF-8'a.pdf"},
        {"Content-Disposition: attachment; filename*=x-no-such-charset''caf%E9.txt\n", "caf\xC3\xA9.txt"},
        {"Content-Disposition: attachment; filename*=utf-8''%\n", "%"},
        {"Content-Disposition: attachment; filename*1*=b.pdf\n", ""},
    };
    for (const Case& c : cases) {
        auto part = Parse(std::string(c.headers) + "\nx\n");
        EXPECT_EQ(part->FileName(), c.fileName) << c.headers;
        // Reading the fields a second time yields the same name, so decoding does not depend on
        // earlier reads.
        part->ReadHeaderFields();
        EXPECT_EQ(part->FileName(), c.fileName) << c.headers;
    }
}

// In both forms the boundary comes out as "b1": %31 decodes to "1", and charset and language are
// dropped. The preamble is empty because the first body line is already a delimiter.
TEST(MimePartHeader, Rfc2231BoundaryAndCharset) {
    for (const char* type : {"multipart/mixed; boundary*=us-ascii'en'b%31",
                             "multipart/mixed; boundary*0=\"b\"; boundary*1=\"1\""}) {
        auto root = Parse(std::string("Content-Type: ") + type + "\n\n--b1\n\nA\n--b1\n\nB\n--b1--\n");
        SCOPED_TRACE(type);
        EXPECT_EQ(root->Boundary(), "b1");
        ASSERT_EQ(root->PartCount(), 2);
        EXPECT_EQ(root->PartAt(1)->PartBody().ToVector(), (Lines{"B"}));
        EXPECT_TRUE(root->PrePart().Empty());
    }
    // An empty charset and language before the value still yield the charset name and its code.
    auto text = Parse("Content-Type: text/plain; charset*=''koi8-r\n\nx\n");
    EXPECT_EQ(text->Charset(), "KOI8-R");
    EXPECT_EQ(text->CharsetCode(), TMimeChar::KOI8_R);
}

// A file name set by hand does not survive a reread of the headers, which derives it again from
// the type's name.
TEST(MimePartHeader, ReadingHeaderFieldsAgainRestoresFileName) {
    auto part = Parse("Content-Type: image/gif; name=\"a.gif\"\n\nx\n");
    part->SetFileName("caption.gif");
    part->ReadHeaderFields();
    EXPECT_EQ(part->FileName(), "a.gif");
}

// The text setters pick a code from a known name at the start of the text, so "multipartial" and
// "quoted-printable-ish" still map. An empty charset leaves the previous one, and an unknown one
// maps to ISO-8859-1. Setting a code leaves the text empty.
TEST(MimePartSetters, TextSettersSetCodesAndCodesLeaveTexts) {
    TMimePart part;
    part.SetPrimary("multipartial");
    EXPECT_EQ(part.PrimaryCode(), MP_MULTIPART);
    part.SetPrimary("");
    EXPECT_EQ(part.PrimaryCode(), MP_BINARY);
    part.SetEncoding("quoted-printable-ish");
    EXPECT_EQ(part.EncodingCode(), ME_QUOTED_PRINTABLE);
    part.SetCharset("UTF-8");
    EXPECT_EQ(part.CharsetCode(), TMimeChar::UTF_8);
    part.SetCharset("");
    EXPECT_EQ(part.Charset(), "UTF-8");
    part.SetCharset("no-such-charset");
    EXPECT_EQ(part.CharsetCode(), TMimeChar::ISO_8859_1);
    part.SetPrimaryCode(MP_TEXT);
    EXPECT_EQ(part.Primary(), "");
}

// Nested parts' lines exclude the delimiter lines, so a part with no headers starts with an empty
// line. The epilogue's trailing blanks are dropped, and a fully split multipart keeps no body of
// its own.
TEST(MimePartTree, MultipartSplitsIntoPreambleNestedPartsAndEpilogue) {
    auto root = Parse(kMultipart);
    EXPECT_EQ(root->Boundary(), "b1");
    EXPECT_EQ(root->PrePart().ToVector(), (Lines{"preamble"}));
    ASSERT_EQ(root->PartCount(), 2);
    EXPECT_EQ(root->PartAt(0)->Lines().ToVector(), (Lines{"Content-Type: text/plain", "", "first"}));
    EXPECT_EQ(root->PartAt(0)->PartBody().ToVector(), (Lines{"first"}));
    EXPECT_EQ(root->PartAt(1)->Lines().ToVector(), (Lines{"", "second"}));
    EXPECT_EQ(root->PartAt(1)->PartBody().ToVector(), (Lines{"second"}));
    EXPECT_EQ(root->PostPart().ToVector(), (Lines{"epilogue", "more"}));
    EXPECT_TRUE(root->PartBody().Empty());
    // An index past the end gives nullptr, but a negative one throws.
    EXPECT_EQ(root->PartAt(2), nullptr);
    EXPECT_THROW(root->PartAt(-1), std::out_of_range);

    const TMimePart& nested = *root->PartAt(0);
    // A nested part is one level down and takes its parent's nesting limit and default charset.
    EXPECT_EQ(nested.SubLevel(), 1);
    EXPECT_EQ(nested.MaxSubLevel(), -1);
    EXPECT_EQ(nested.DefaultCharset(), root->DefaultCharset());
}

// A delimiter may be followed by blanks and TABs. A closing delimiter met before any opening one
// is preamble. A line that starts with the delimiter ends a part even if more follows. With no
// case-sensitive match, everything is preamble.
TEST(MimePartTree, DelimiterLineVariants) {
    const std::string head = "Content-Type: multipart/mixed; boundary=b\n\n";
    // Trailing blanks and TAB after the first delimiter and the closing one.
    auto trailing = Parse(head + "--b \t\nA\n--b-- \nafter\n");
    ASSERT_EQ(trailing->PartCount(), 1);
    EXPECT_EQ(trailing->PartAt(0)->Lines().ToVector(), (Lines{"A"}));
    EXPECT_EQ(trailing->PostPart().ToVector(), (Lines{"after"}));

    // A closing delimiter in the preamble is not a first delimiter.
    auto closingFirst = Parse(head + "--b--\n--b\nA\n--b--\n");
    EXPECT_EQ(closingFirst->PrePart().ToVector(), (Lines{"--b--"}));
    EXPECT_EQ(closingFirst->PartCount(), 1);

    // A line that begins with the delimiter and goes on ends the nested part.
    auto longer = Parse(head + "--b\nA\n--bogus\nB\n--b--\n");
    ASSERT_EQ(longer->PartCount(), 2);
    EXPECT_EQ(longer->PartAt(0)->Lines().ToVector(), (Lines{"A"}));
    EXPECT_EQ(longer->PartAt(1)->Lines().ToVector(), (Lines{"B"}));

    // Delimiters compare case-sensitively.
    auto upper = Parse(head + "--B\nA\n");
    EXPECT_EQ(upper->PrePart().ToVector(), (Lines{"--B", "A"}));
}

// Boundary() keeps the quoted trailing blanks, yet "--b1" with or without blanks still matches it.
TEST(MimePartTree, BoundaryWithTrailingBlanksStillMatches) {
    auto root = Parse("Content-Type: multipart/mixed; boundary=\"b1  \"\n\npre\n--b1\n\nA\n--b1  \n\nB\n--b1--\nafter\n");
    EXPECT_EQ(root->Boundary(), "b1  ");
    EXPECT_EQ(root->PrePart().ToVector(), (Lines{"pre"}));
    ASSERT_EQ(root->PartCount(), 2);
    EXPECT_EQ(root->PartAt(0)->PartBody().ToVector(), (Lines{"A"}));
    EXPECT_EQ(root->PartAt(1)->PartBody().ToVector(), (Lines{"B"}));
    EXPECT_EQ(root->PostPart().ToVector(), (Lines{"after"}));
}

// In a digest, an entry without Content-Type becomes message/rfc822, in lowercase like the
// defaults, and holds one nested message whose own default is text/plain.
TEST(MimePartTree, DigestEntriesWithoutContentTypeAreMessages) {
    auto digest = Parse(
        "Content-Type: multipart/digest; boundary=d\n\n"
        "--d\n\nSubject: one\n\nfirst\n"
        "--d\nContent-Type: text/plain\n\nnote\n"
        "--d\n\nSubject: two\nContent-Type: multipart/mixed; boundary=m\n\n--m\n\ninner\n--m--\n"
        "--d--\n");
    ASSERT_EQ(digest->PartCount(), 3);
    const TMimePart& first = *digest->PartAt(0);
    EXPECT_EQ(first.PrimaryCode(), MP_MESSAGE);
    EXPECT_EQ(first.Primary(), "message");
    EXPECT_EQ(first.Secondary(), "rfc822");
    EXPECT_TRUE(first.PartBody().Empty());
    ASSERT_EQ(first.PartCount(), 1);
    EXPECT_EQ(first.PartAt(0)->Headers().ToVector(), (Lines{"Subject: one"}));
    EXPECT_EQ(first.PartAt(0)->PrimaryCode(), MP_TEXT);  // the message inside keeps text/plain
    EXPECT_EQ(first.PartAt(0)->PartBody().ToVector(), (Lines{"first"}));

    EXPECT_EQ(digest->PartAt(1)->PrimaryCode(), MP_TEXT);  // a Content-Type line still decides

    // Below an embedded multipart the default is text/plain again.
    const TMimePart& mixed = *digest->PartAt(2)->PartAt(0);
    EXPECT_EQ(mixed.PrimaryCode(), MP_MULTIPART);
    ASSERT_EQ(mixed.PartCount(), 1);
    EXPECT_EQ(mixed.PartAt(0)->PrimaryCode(), MP_TEXT);

    // Reading the fields again keeps the digest default.
    digest->PartAt(0)->ReadHeaderFields();
    EXPECT_EQ(digest->PartAt(0)->PrimaryCode(), MP_MESSAGE);

    auto mixedRoot = Parse("Content-Type: multipart/mixed; boundary=d\n\n--d\n\nSubject: one\n--d--\n");
    EXPECT_EQ(mixedRoot->PartAt(0)->PrimaryCode(), MP_TEXT);
}

// With no delimiter, all lines go to the preamble and one empty part with the text default is
// made. An unclosed last part runs to the end with no epilogue, and a header with no body still
// yields one part.
TEST(MimePartTree, MissingAndUnclosedDelimiters) {
    auto none = Parse("Content-Type: multipart/mixed; boundary=b\n\nline 1\nline 2\n");
    EXPECT_EQ(none->PrePart().ToVector(), (Lines{"line 1", "line 2"}));
    ASSERT_EQ(none->PartCount(), 1);
    EXPECT_TRUE(none->PartAt(0)->Lines().Empty());
    EXPECT_EQ(none->PartAt(0)->Primary(), "text");

    auto unclosed = Parse("Content-Type: multipart/mixed; boundary=b\n\n--b\n\nA\n--b\n\nB\nC\n");
    ASSERT_EQ(unclosed->PartCount(), 2);
    EXPECT_EQ(unclosed->PartAt(1)->PartBody().ToVector(), (Lines{"B", "C"}));
    EXPECT_TRUE(unclosed->PostPart().Empty());

    auto headerOnly = Parse("Content-Type: multipart/mixed; boundary=b\n");
    EXPECT_EQ(headerOnly->PartCount(), 1);
}

// At limit 0, preamble and epilogue are still cut off, and the body keeps every line between the
// first delimiter and the epilogue, inner and closing delimiters included.
TEST(MimePartTree, MaxSubLevelZeroKeepsMultipartBodyInPartBody) {
    auto root = Parse(kMultipart, 0);
    EXPECT_EQ(root->PartCount(), 0);
    EXPECT_EQ(root->PrePart().ToVector(), (Lines{"preamble"}));
    EXPECT_EQ(root->PartBody().ToVector(),
              (Lines{"Content-Type: text/plain", "", "first", "--b1", "", "second", "--b1--"}));
    EXPECT_EQ(root->PostPart().ToVector(), (Lines{"epilogue", "more"}));
}

// Empty and blank lines before the nested message are skipped, and trailing blanks are trimmed
// from its lines. At limit 0 the message stays in the body.
TEST(MimePartTree, MessagePartHoldsOneNestedMessage) {
    auto part = Parse(
        "Content-Type: message/rfc822\n\n"
        "\n  \n"
        "Subject: inner  \n"
        "Content-Type: text/html\n"
        "\n"
        "<p>hi</p> \t\n");
    EXPECT_TRUE(part->PartBody().Empty());
    ASSERT_EQ(part->PartCount(), 1);
    const TMimePart& inner = *part->PartAt(0);
    EXPECT_EQ(inner.Lines().ToVector(), (Lines{"Subject: inner", "Content-Type: text/html", "", "<p>hi</p>"}));
    EXPECT_EQ(inner.Secondary(), "HTML");
    EXPECT_EQ(inner.PartBody().ToVector(), (Lines{"<p>hi</p>"}));

    auto limited = Parse("Content-Type: message/rfc822\n\nSubject: x\n", 0);
    EXPECT_EQ(limited->PartCount(), 0);
    EXPECT_EQ(limited->PartBody().ToVector(), (Lines{"Subject: x"}));
}

// A begin line needs "begin" in any case, one or more blanks (a TAB does not count) and then a
// non-blank character, all at the start of the line.
TEST(MimePartTree, AttachStartLines) {
    struct Case {
        const char* line;
        bool starts;
    };
    const Case cases[] = {
        {"begin 644 file.txt", true}, {"BEGIN 644 x", true}, {"Begin  x", true},
        {"begin", false},             {"begin   ", false},   {"begin\t644 x", false},
        {"xbegin 644 x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TMimePart::IsAttachStartLine(c.line), c.starts) << c.line;
        EXPECT_EQ(Parse(std::string("\n") + c.line + "\n")->AttachInside(), c.starts) << c.line;
    }
    const std::string multipart = "Content-Type: multipart/mixed; boundary=b\n\n";
    // A root's test covers its preamble and epilogue as well as lines between delimiters.
    EXPECT_TRUE(Parse(multipart + "begin 644 a\n--b\nx\n--b--\n")->AttachInside());
    EXPECT_TRUE(Parse(multipart + "--b\nx\n--b--\nbegin 644 a\n")->AttachInside());
    // Nested parts test their own lines; past the nesting limit nothing is tested.
    auto nested = Parse(multipart + "--b\n\nbegin 644 a\n--b--\n");
    EXPECT_FALSE(nested->AttachInside());
    EXPECT_TRUE(nested->PartAt(0)->AttachInside());
    EXPECT_FALSE(Parse(multipart + "--b\n\nbegin 644 a\n--b--\n", 0)->AttachInside());
}

// Reset drops every parse result and turns conversion back on, but keeps the raw lines, the
// nesting limit and the line width. A parse after it, and a parse after that, rebuild the same
// tree.
TEST(MimePartTree, ResetKeepsLinesAndLimitsButClearsTheRest) {
    auto part = Parse(kMultipart, 5);
    part->SetMaxLineLength(60);
    part->SetConvertCharset(false);
    part->DecodedLines().Data() = "x";
    part->Reset();
    EXPECT_EQ(part->PartCount(), 0);
    EXPECT_TRUE(part->Headers().Empty());
    EXPECT_TRUE(part->PrePart().Empty());
    EXPECT_TRUE(part->PostPart().Empty());
    EXPECT_EQ(part->DecodedLines().Size(), 0);
    EXPECT_EQ(part->Boundary(), "");
    EXPECT_EQ(part->Primary(), "");
    EXPECT_TRUE(part->ConvertCharset());
    EXPECT_FALSE(part->Lines().Empty());
    EXPECT_EQ(part->MaxSubLevel(), 5);
    EXPECT_EQ(part->MaxLineLength(), 60);

    // Parsing again gives the same tree.
    part->ParseLines();
    EXPECT_EQ(part->PartCount(), 2);
    part->ParseLines();
    EXPECT_EQ(part->PartCount(), 2);
}

// The depth stops at kMimeNestingLimit even with far more levels in the text. The deepest part
// keeps the rest unsplit and says why; only the root reports the limit in LimitsMet.
TEST(MimePartTree, HostileNestingStopsAtTheNestingLimit) {
    // 100,000 levels of multipart parts, each with its own boundary (none a
    // prefix of another).
    constexpr int kLevels = 100000;
    std::string text;
    for (int i = 0; i < kLevels; ++i)
        text += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "x\"\n\n--b" +
                std::to_string(i) + "x\n";
    text += "\ninnermost\n";
    auto root = Parse(text);
    const TMimePart* part = root.get();
    int depth = 0;
    while (part->PartCount() > 0) {
        ASSERT_EQ(part->PartCount(), 1);
        part = part->PartAt(0);
        ++depth;
    }
    EXPECT_EQ(depth, kMimeNestingLimit);
    EXPECT_EQ(part->SubLevel(), kMimeNestingLimit);
    EXPECT_FALSE(part->BelowMaxSubLevel());
    EXPECT_FALSE(part->PartBody().Empty());
    EXPECT_EQ(part->UnsplitBy(), TSplitLimit::Nesting);
    EXPECT_EQ(root->LimitsMet(), (TSplitLimits{.Nesting = true}));
    const std::string_view innermost = "\ninnermost\n";
    EXPECT_EQ(part->UnsplitText().substr(part->UnsplitText().size() - innermost.size()), innermost);

    std::string messages;
    for (int i = 0; i < kLevels; ++i) messages += "Content-Type: message/rfc822\n\n";
    // A chain of message parts with no delimiters meets the same depth limit.
    auto chain = Parse(messages + "body\n");
    depth = 0;
    for (part = chain.get(); part->PartCount() > 0; part = part->PartAt(0)) ++depth;
    EXPECT_EQ(depth, kMimeNestingLimit);
    EXPECT_EQ(part->UnsplitBy(), TSplitLimit::Nesting);
    EXPECT_EQ(chain->LimitsMet(), (TSplitLimits{.Nesting = true}));
}

// AppendPart builds 200,000 levels, past the parse limit, and SubLevel counts each one. The reset
// must free them all without running out of stack.
TEST(MimePartTree, HandBuiltDeepTreeFreesWithoutRecursion) {
    auto root = std::make_unique<TMimePart>();
    TMimePart* part = root.get();
    for (int i = 0; i < 200000; ++i) part = &part->AppendPart();
    EXPECT_EQ(part->SubLevel(), 200000);
    root.reset();
}

// Each part past the limit leaves three lines in the multipart's body ("--b", blank, "bodyN"),
// plus the closing line. UnsplitText joins those lines with LF.
TEST(MimePartTree, SiblingPartsStopAtThePartLimit) {
    constexpr int kParts = 100000;
    std::string text = "Content-Type: multipart/mixed; boundary=b\n\n";
    for (int i = 0; i < kParts; ++i) text += "--b\n\nbody" + std::to_string(i) + "\n";
    text += "--b--\nepilogue\n";
    auto root = Parse(text);
    constexpr int kLimit = static_cast<int>(kMimePartLimit);
    ASSERT_EQ(root->PartCount(), kLimit);
    EXPECT_EQ(root->PartAt(kLimit - 1)->PartBody().ToVector(), (Lines{"body" + std::to_string(kLimit - 1)}));
    // The rest stays in the multipart's own body, from the next delimiter line
    // up to the closing one.
    const TLineList& rest = root->PartBody();
    ASSERT_EQ(rest.Count(), 3u * (kParts - kLimit) + 1);
    EXPECT_EQ(rest[0], "--b");
    EXPECT_EQ(rest[2], "body" + std::to_string(kLimit));
    EXPECT_EQ(rest[rest.Count() - 1], "--b--");
    EXPECT_EQ(root->PostPart().ToVector(), (Lines{"epilogue"}));

    // The parse says so, and the part that holds the rest gives its lines as
    // they stand, for a caller to keep as one item.
    EXPECT_EQ(root->LimitsMet(), (TSplitLimits{.Parts = true}));
    EXPECT_EQ(root->UnsplitBy(), TSplitLimit::Parts);
    std::string restText;
    for (int i = kLimit; i < kParts; ++i) restText += "--b\n\nbody" + std::to_string(i) + "\n";
    EXPECT_EQ(root->UnsplitText(), restText + "--b--\n");
    EXPECT_EQ(root->PartAt(kLimit - 1)->UnsplitBy(), TSplitLimit::None);
}

// The part limit counts every part below the root. The first branch uses 6,001 and the second
// multipart one more, so the second gets kMimePartLimit - 6003 children and the message part is
// the last one allowed. Its nested message would pass the limit, so it keeps its body, CR LFs
// included.
TEST(MimePartTree, PartLimitCutsOffTheEndOfTheMessage) {
    // Two multiparts of 6,000 parts each: the parts are made in document
    // order, so the second one keeps the rest. A message part past the limit
    // keeps its whole body, as it stands.
    std::string text = "Content-Type: multipart/mixed; boundary=outer\r\n\r\n";
    for (const char* inner : {"first", "second"}) {
        text += "--outer\r\nContent-Type: multipart/mixed; boundary=" + std::string(inner) + "\r\n\r\n";
        for (int i = 0; i < 6000; ++i) text += "--" + std::string(inner) + "\r\n\r\nx\r\n";
        text += "--" + std::string(inner) + "--\r\n";
    }
    const std::string attached = "Subject: attached\r\n\r\nits body\r\n";
    text += "--outer\r\nContent-Type: message/rfc822\r\n\r\n" + attached + "--outer--\r\n";
    auto root = Parse(text);
    ASSERT_EQ(root->PartCount(), 3);
    const TMimePart& first = *root->PartAt(0);
    const TMimePart& second = *root->PartAt(1);
    const TMimePart& message = *root->PartAt(2);
    EXPECT_EQ(first.PartCount(), 6000);
    EXPECT_EQ(first.UnsplitBy(), TSplitLimit::None);
    EXPECT_EQ(second.PartCount(), static_cast<int>(kMimePartLimit) - 6003);
    EXPECT_EQ(second.UnsplitBy(), TSplitLimit::Parts);
    EXPECT_EQ(message.PartCount(), 0);
    EXPECT_EQ(message.UnsplitBy(), TSplitLimit::Parts);
    EXPECT_EQ(message.UnsplitText(), attached);
    // The root split all three of its own parts, so only LimitsMet shows that the limit was met.
    EXPECT_EQ(root->UnsplitBy(), TSplitLimit::None);
    EXPECT_EQ(root->LimitsMet(), (TSplitLimits{.Parts = true}));

    // A message within the limits meets none; nor does a part its parent parsed.
    auto small = Parse(kMultipart);
    EXPECT_FALSE(small->LimitsMet().Any());
    EXPECT_EQ(small->UnsplitBy(), TSplitLimit::None);
    EXPECT_EQ(small->UnsplitText(), "");
    EXPECT_FALSE(second.LimitsMet().Any());
}

// The walk yields the root plus exactly kMimePartLimit parts, though each entry would make two.
TEST(MimePartTree, PartLimitCountsTheWholeTree) {
    // A digest of empty entries: each entry is a message part with a nested
    // message, two parts each.
    std::string text = "Content-Type: multipart/digest; boundary=b\n\n";
    for (std::size_t i = 0; i < kMimePartLimit; ++i) text += "--b\n\n";
    text += "--b--\n";
    auto root = Parse(text);
    const auto walk = WalkParts(*root);
    EXPECT_EQ(static_cast<std::size_t>(std::distance(walk.begin(), walk.end())), kMimePartLimit + 1);
}

// An empty boundary makes "--" the delimiter. NUL, CR, 0xff and a 1 MiB line must still parse into
// at least one part.
TEST(MimePartTree, ArbitraryBytesParse) {
    std::string text = "Content-Type: multipart/mixed; boundary=\"\"\n\n--\n";
    text += std::string("\0\x01\xff--\r\r\n", 9);
    text += std::string(1 << 20, 'x');
    text += "\n--\n\n--";
    auto root = Parse(text);
    EXPECT_GE(root->PartCount(), 1);

    // A 10 MB header line and a 10 MB body line.
    const std::string huge(10 << 20, 'y');
    auto big = Parse("X-Long: " + huge + "\n\n" + huge + "\n");
    // The header line is "X-Long: " (8 bytes) plus 10 MiB; the decoded body is 10 MiB plus one
    // byte for its line end.
    EXPECT_EQ(big->Headers()[0].size(), huge.size() + 8);
    EXPECT_EQ(big->PartBody()[0].size(), huge.size());
    big->UnpackBody();
    EXPECT_EQ(big->DecodedLines().Size(), static_cast<std::int64_t>(huge.size() + 1));
}
