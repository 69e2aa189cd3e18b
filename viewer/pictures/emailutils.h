// Picture decoding for the body's images: the choice of a decoder by the
// extension of a file name or URL.
#pragma once

#include "mime/stream.h"

#include <QByteArray>
#include <QImage>

#include <memory>
#include <stdexcept>
#include <string>

// Raised when bytes are not a picture of the graphic's format.
class EGraphicError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A picture of one fixed format ("jpeg", "gif", "bmp", "png" or "tiff"); it is
// empty until it loads. Bytes of another format are refused, never guessed.
class TGraphic {
public:
    explicit TGraphic(QByteArray format) : format_(std::move(format)) {}

    const QByteArray& Format() const { return format_; }
    // Decodes the bytes from the stream's position to its end.
    void LoadFromStream(mime::TStream& stream);
    void LoadFromBytes(const QByteArray& bytes);
    const QImage& Image() const { return image_; }
    bool Empty() const { return image_.isNull(); }

private:
    QByteArray format_;
    QImage image_;
};

class TEmailUtils {
public:
    TEmailUtils() = delete;

    // A new, empty graphic for the lower-cased extension of name (".jpg",
    // ".jpeg", ".gif", ".bmp", ".png", ".tif", ".tiff"), or none. The extension
    // runs from the last "." to the end unless a "\" or ":" follows that ".";
    // "/" and "?" are plain characters, so "pic.png?x=1" has no matching row.
    static std::unique_ptr<TGraphic> CreateGraphicForFile(const std::string& name);

    // The image format of that row ("jpeg", "gif", "bmp", "png" or "tiff"), empty
    // when no row fits.
    static QByteArray GraphicFormatForFile(const std::string& name);

    // The extension as described above, "" when the name has none.
    static std::string ExtractFileExt(const std::string& name);
};
