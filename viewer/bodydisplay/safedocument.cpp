#include "viewer/bodydisplay/safedocument.h"

#include "viewer/bodydisplay/placeholderimage.h"

SafeTextDocument::SafeTextDocument(QObject* parent) : QTextDocument(parent) { setUndoRedoEnabled(false); }

QVariant SafeTextDocument::loadResource(int type, const QUrl&) {
    if (type == QTextDocument::ImageResource) return TransparentPixel();
    return QByteArray("");  // a non-null empty value: Qt then looks no further
}
