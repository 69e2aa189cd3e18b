/*
 * Turns a file name's extension into an image format and decodes bytes strictly in that format.
 * CreateGraphicForFile picks the format from the table below. The graphic's loaders read a byte
 * array, or all of a stream from its position to its end, through QImageReader with format
 * detection off. Failure throws EGraphicError.
 */
#include "viewer/pictures/emailutils.h"

#include "mime/headertext.h"

#include <QBuffer>
#include <QImageReader>

#include <array>
#include <utility>

void TGraphic::LoadFromStream(mime::TStream& stream) {
    const int64_t start = stream.Position();
    const int64_t size = stream.Size();
    QByteArray bytes;
    // A stream at or past its end leaves the array empty, so the decode below fails and throws.
    if (size > start) {
        bytes.resize(static_cast<qsizetype>(size - start));
        stream.ReadBuffer(bytes.data(), bytes.size());
    }
    LoadFromBytes(bytes);
}

void TGraphic::LoadFromBytes(const QByteArray& bytes) {
    // QBuffer needs a non-const array, hence the copy.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format_);
    // Off, so bytes of another format fail instead of being decoded as what they are.
    reader.setAutoDetectImageFormat(false);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw EGraphicError("Unable to read the " + format_.toUpper().toStdString() +
                            " image: " + reader.errorString().toStdString());
    image_ = std::move(image);
}

std::string TEmailUtils::ExtractFileExt(const std::string& name) {
    const size_t dot = name.rfind('.');
    // With a backslash or colon after the last dot, "a.b\c" gives no extension.
    if (dot == std::string::npos || name.find_first_of("\\:", dot) != std::string::npos)
        return {};
    return name.substr(dot);
}

QByteArray TEmailUtils::GraphicFormatForFile(const std::string& name) {
    static const std::array<std::pair<const char*, const char*>, 7> table{{
        {".jpg", "jpeg"},
        {".jpeg", "jpeg"},
        {".gif", "gif"},
        {".bmp", "bmp"},
        {".png", "png"},
        {".tif", "tiff"},
        {".tiff", "tiff"},
    }};
    // Lower-cased first, so "PIC.JPG" matches ".jpg" and yields "jpeg".
    const std::string ext = mime::LowerCaseAscii(ExtractFileExt(name));
    for (const auto& [extension, format] : table)
        if (ext == extension)
            return format;
    return {};
}

std::unique_ptr<TGraphic> TEmailUtils::CreateGraphicForFile(const std::string& name) {
    QByteArray format = GraphicFormatForFile(name);
    if (format.isEmpty())
        return nullptr;
    return std::make_unique<TGraphic>(std::move(format));
}
