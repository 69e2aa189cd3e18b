#include "mime/headerparams.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "mime/charsets.h"

using namespace mime;

TEST(HeaderParamValue, FindsParametersCaseInsensitivelyAndUnquotes) {
    struct Case { std::string_view value, name, expected; };
    const Case cases[] = {
        {"text/plain; charset=us-ascii", "charset", "us-ascii"},
        {"text/plain; CharSet = \"UTF-8\" ; format=flowed", "charset", "UTF-8"},
        {"attachment; filename=\"a;b.txt\"; size=3", "filename", "a;b.txt"},
        {"attachment; filename=\"say \"\"hi\"\".txt\"", "filename", "say \"hi\".txt"},
        // Quoted pairs: an escaped quote neither closes the value nor ends the item.
        {"attachment; filename=\"a \\\"quoted\\\" name.txt\"", "filename", "a \"quoted\" name.txt"},
        {"attachment; filename=\"a \\\"b;c\\\" d\"; size=1", "filename", "a \"b;c\" d"},
        {"attachment; filename=\"a \\\"b;c\\\" d\"; size=1", "size", "1"},
        {"attachment; filename=\"back\\\\slash\"", "filename", "back\\slash"},
        // Any other backslash stays, as in a quoted Windows path; outside quotes all stay.
        {"attachment; filename=\"C:\\dir\\file.txt\"", "filename", "C:\\dir\\file.txt"},
        {"attachment; filename=a\\b", "filename", "a\\b"},
        {"attachment; filename=\"open\\\"; size=1", "filename", "open\"; size=1"},
        {"text/plain; charset; charset=utf-8", "charset", ""},  // bare name decides
        {"application/x; names=list; name=file.bin", "name", "file.bin"},
        {"application/x; filename=a.bin", "name", ""},  // not inside another word
        {"text/plain", "charset", ""},
        {"", "charset", ""},
        {"multipart/mixed;\tboundary=\"--=_x\"", "boundary", "--=_x"},
        // RFC 2231 items are not plain parameters of the same name.
        {"attachment; filename*=utf-8''a.pdf; filename*0=b.pdf", "filename", ""},
        {"attachment; name*0=a; name*1=b; name=c.txt", "name", "c.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(HeaderParamValue(c.value, c.name), c.expected) << c.value;
}

TEST(ExtendedParamValue, JoinsSectionsAndDecodesOnlyEncodedOnes) {
    struct Case {
        std::string_view value, name;
        bool found;
        std::string bytes, charset;
    };
    const Case cases[] = {
        {"attachment; FileName*=UTF-8'en'R%C3%A9sum%C3%A9.pdf", "filename", true, "R\xC3\xA9sum\xC3\xA9.pdf",
         "UTF-8"},
        {"x; name *= a", "name", false, "", ""},  // nothing may stand between name and "*"
        {"x; name* = \"a%41\"", "name", true, "aA", ""},
        // Sections in any order; only those with a trailing "*" are decoded,
        // and the charset comes from section 0.
        {"x; name*1=b%41; name*0*=iso-8859-1''a%41; name*2*=c%41", "name", true, "aAb%41cA", "iso-8859-1"},
        {"x; name*0=\"a;\"; name*1*=%E9", "name", true, "a;\xE9", ""},
        {"x; name*0=\"say \\\"a;b\\\"\"; name*1=c", "name", true, "say \"a;b\"c", ""},
        // A missing number ends the value; no section 0 means no value.
        {"x; name*0=a; name*2=c", "name", true, "a", ""},
        {"x; name*1=b", "name", false, "", ""},
        // The single form wins; a repeated number keeps its first section;
        // leading zeros and runaway numbers are no section numbers.
        {"x; name*0=a; name*=b", "name", true, "b", ""},
        {"x; name*0=a; name*0=z; name*1=b", "name", true, "ab", ""},
        {"x; name*00=z; name*0=a; name*01=z", "name", true, "a", ""},
        {"x; name*0=a; name*99999999999999999999=z", "name", true, "a", ""},
        // Other parameters that begin or end like the name are not it.
        {"x; filename*=utf-8''f; names*=utf-8''n; name*x=q", "name", false, "", ""},
        // Damaged escapes and quotes stay as written.
        {"x; name*=%ZZ%4%", "name", true, "%ZZ%4%", ""},
        {"x; name*=UTF-8'a%41", "name", true, "UTF-8'aA", ""},
        {"x; name*=''a", "name", true, "a", ""},
        {"x; name*", "name", false, "", ""},
    };
    for (const Case& c : cases) {
        const TExtendedParam p = ExtendedParamValue(c.value, c.name);
        EXPECT_EQ(p.Found, c.found) << c.value;
        EXPECT_EQ(p.Bytes, c.bytes) << c.value;
        EXPECT_EQ(p.Charset, c.charset) << c.value;
    }
}

TEST(HeaderParamText, PlainValueWinsAndNamedCharsetsAreConverted) {
    const TMimeChar utf8 = TMimeChar::UTF_8;
    struct Case {
        std::string_view value;
        std::string text;
        bool converted;
    };
    const Case cases[] = {
        {"a; name=\"pl=?x?q?a?=in\"; name*=utf-8''other", "pl=?x?q?a?=in", false},
        {"a; name=\"\"; name*=utf-8''other", "other", true},
        {"a; name*=iso-8859-1''caf%E9", "caf\xC3\xA9", true},
        {"a; name*=koi8-r''%F0%D2%C9%D7%C5%D4", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", true},
        {"a; name*=no-such-charset''caf%E9", "caf\xC3\xA9", true},  // read as ISO-8859-1
        {"a; name*0*=caf%E9", "caf\xE9", false},                    // no charset: bytes as written
        {"a", "", false},
    };
    for (const Case& c : cases) {
        const TParamText t = HeaderParamText(c.value, "name", utf8);
        EXPECT_EQ(t.Text, c.text) << c.value;
        EXPECT_EQ(t.Converted, c.converted) << c.value;
    }
}

TEST(HeaderParamBytes, GivesTheBytesWithoutConversion) {
    EXPECT_EQ(HeaderParamBytes("multipart/mixed; boundary=plain; boundary*=''ext", "boundary"), "plain");
    EXPECT_EQ(HeaderParamBytes("multipart/mixed; boundary*=utf-16''%E9b", "boundary"), "\xE9" "b");
    EXPECT_EQ(HeaderParamBytes("multipart/mixed; boundary*0=\"a b\"; boundary*1*=%3D", "boundary"), "a b=");
    EXPECT_EQ(HeaderParamBytes("multipart/mixed", "boundary"), "");
}
