#include "viewer/emailutils.h"

#include <QBuffer>
#include <QImageWriter>

#include <gtest/gtest.h>

namespace {

// A 1 x 1 GIF: Qt can read GIF but not write it.
const QByteArray kGif = QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");

QByteArray Encode(const char* format, QSize size = {3, 2}) {
    if (qstrcmp(format, "gif") == 0)
        return kGif;
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return bytes;
}

}  // namespace

TEST(CreateGraphicForFile, ChoosesTheDecoderByTheLowerCasedExtension) {
    struct Case {
        const char* name;
        const char* format;  // nullptr: no graphic
    };
    const Case cases[] = {
        {"photo.jpg", "jpeg"},
        {"PHOTO.JPEG", "jpeg"},
        {"anim.Gif", "gif"},
        {"c:\\pictures\\logo.bmp", "bmp"},
        {"logo.png", "png"},
        {"scan.tif", "tiff"},
        {"scan.TIFF", "tiff"},
        {"http://example.com/images/logo.png", "png"},
        {"archive.tar.png", "png"},
        {"", nullptr},
        {"noextension", nullptr},
        {"picture.svg", nullptr},
        {"picture.webp", nullptr},
        {"logo.png.", nullptr},
        {"http://example.com/logo.png?size=2", nullptr},  // the query belongs to the extension
        {"http://example.com/logo", nullptr},             // the extension is ".com/logo"
        {"dir.png\\file", nullptr},                       // a "\" after the last "."
        {"http://127.0.0.1:8080/pic", nullptr},           // a ":" after the last "."
        {"x.pngx", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto graphic = TEmailUtils::CreateGraphicForFile(c.name);
        if (!c.format) {
            EXPECT_EQ(graphic, nullptr);
            continue;
        }
        ASSERT_NE(graphic, nullptr);
        EXPECT_EQ(graphic->Format(), QByteArray(c.format));
        EXPECT_TRUE(graphic->Empty());
    }
}

TEST(TGraphic, DecodesEveryFormatOfTheTableFromAStream) {
    for (const char* name : {"a.jpg", "a.gif", "a.bmp", "a.png", "a.tiff"}) {
        SCOPED_TRACE(name);
        auto graphic = TEmailUtils::CreateGraphicForFile(name);
        ASSERT_NE(graphic, nullptr);
        const QByteArray bytes = Encode(graphic->Format().constData());
        mime::TMemoryStream stream(bytes.toStdString());
        graphic->LoadFromStream(stream);
        ASSERT_FALSE(graphic->Empty());
        const QSize expected = graphic->Format() == "gif" ? QSize(1, 1) : QSize(3, 2);
        EXPECT_EQ(graphic->Image().size(), expected);
    }
}

TEST(TGraphic, RefusesBytesThatAreNotItsFormat) {
    const QByteArray png = Encode("png");
    struct Case {
        const char* format;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"gif", png},  // a picture of another format is not guessed
        {"png", QByteArray("<html><body>404 Not Found</body></html>")},
        {"png", png.left(png.size() / 2)},
        {"jpeg", QByteArray()},
        {"tiff", QByteArray("II*\0garbage", 11)},
        {"bmp", QByteArray("BM\xff\xff\xff\x7f", 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        TGraphic graphic(c.format);
        EXPECT_THROW(graphic.LoadFromBytes(c.bytes), EGraphicError);
        EXPECT_TRUE(graphic.Empty());
    }
}
