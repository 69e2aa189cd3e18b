/*
 * Checks that TMemoryStream follows file rules: writes overwrite and extend, seeks before the
 * start are refused, shrinking pulls the position back, and short ReadBuffer calls throw.
 */
#include "mime/stream.h"

#include <gtest/gtest.h>

using namespace mime;

TEST(MemoryStream, ReadsWritesAndSeeksLikeAFile) {
    TMemoryStream s;
    s.WriteBuffer("hello world", 11);
    EXPECT_EQ(s.Size(), 11);
    EXPECT_EQ(s.Seek(6, TSeekOrigin::soBeginning), 6);
    // Writing 6 bytes at position 6 overwrites five bytes and grows the size from 11 to 12.
    s.WriteBuffer("WORLD!", 6);
    EXPECT_EQ(s.Data(), "hello WORLD!");
    s.SetPosition(0);
    char buf[5];
    EXPECT_EQ(s.Read(buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(s.Seek(-1, TSeekOrigin::soBeginning), -1);
    s.SetSize(3);
    // Shrinking to 3 pulls the position back from 5 to the new end, so the next Read gives 0.
    EXPECT_EQ(s.Position(), 3);
    EXPECT_EQ(s.Read(buf, 5), 0);
}

TEST(MemoryStream, ShortReadRaisesStreamReadError) {
    TMemoryStream s(std::string("abc"));
    char buf[4];
    EXPECT_THROW(s.ReadBuffer(buf, 4), EStreamError);
    try {
        s.SetPosition(0);
        s.ReadBuffer(buf, 4);
    } catch (const EStreamError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
}

TEST(MemoryStream, CopyFromZeroCopiesTheWholeSourceFromItsStart) {
    TMemoryStream src(std::string("0123456789"));
    src.SetPosition(7);
    TMemoryStream dst;
    EXPECT_EQ(dst.CopyFrom(src, 0), 10);
    EXPECT_EQ(dst.Data(), "0123456789");
    src.SetPosition(2);
    TMemoryStream part;
    // A nonzero count copies from the source's current position, here 2, giving bytes 2 to 4.
    part.CopyFrom(src, 3);
    EXPECT_EQ(part.Data(), "234");
}
