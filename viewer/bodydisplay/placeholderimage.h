// The picture every unanswered picture reference of a document gets: a transparent 1 x 1
// image, so that Qt never looks for the reference by other means (files, data: URLs).
#pragma once

#include <QImage>

const QImage& TransparentPixel();
