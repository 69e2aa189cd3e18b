// The message header as the window's rows read it. Mail programs often put 8-bit bytes into
// header lines without encoded words, in the charset of the message's body; the library
// keeps such bytes as they are. This header reads them as text before the library parses
// the line: a line that is valid UTF-8 stays as it is; in any other line the text outside
// encoded words is read in the charset chosen for raw bytes (Windows-1252 until the window
// knows the body's charset), where it is not valid UTF-8. Raw bytes inside an encoded word
// are left to the word, whose decoding reads them in the word's own charset.
#pragma once

#include <string_view>

#include "mime/charsets.h"
#include "mime/mimemess.h"

class RowHeader final : public mime::TMessHeader {
public:
    // The header class for mime::TMimeMess.
    static mime::TMessHeaderClass Class() { return MessHeaderClass<RowHeader>(); }

    bool AcceptLine(std::string_view line) override;

    // The charset that raw 8-bit bytes are read in from the next reading on (see Utf8TextIn).
    void SetRawByteCharset(mime::TMimeChar charset) { FRawByteCharset = charset; }
    mime::TMimeChar RawByteCharset() const { return FRawByteCharset; }
    // Whether a line of the last reading that the header keeps held bytes that are not UTF-8
    // outside its encoded words.
    bool HadRawBytes() const { return FHadRawBytes; }
    void Reset() override;

private:
    mime::TMimeChar FRawByteCharset = mime::TMimeChar::CP1252;
    bool FHadRawBytes = false;
};
