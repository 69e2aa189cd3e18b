/*
 * Builds the transparent 1 x 1 placeholder once, on first use, then reuses it.
 */
#include "viewer/bodydisplay/placeholderimage.h"

const QImage& TransparentPixel() {
    static const QImage pixel = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        return image;
    }();
    return pixel;
}
