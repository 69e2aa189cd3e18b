/*
 * Answers content-type questions from Qt's MIME database. Both public functions turn away an empty
 * type before any lookup. One reports whether the type resolves; the other turns the type's
 * preferred suffix into an extension with a leading dot.
 */
#include "viewer/mimeregistry.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

namespace viewer {

namespace {

QMimeType LookUp(const std::string& contentType) {
    // Content types are ASCII; Latin-1 keeps any stray byte one character.
    return QMimeDatabase().mimeTypeForName(QString::fromLatin1(contentType.data(),
                                                               static_cast<qsizetype>(contentType.size())));
}

}  // namespace

bool ContentTypeKnown(const std::string& contentType) {
    return !contentType.empty() && LookUp(contentType).isValid();
}

std::string ContentTypeExtension(const std::string& contentType) {
    if (contentType.empty()) return {};
    const QMimeType type = LookUp(contentType);
    if (!type.isValid()) return {};
    const QString suffix = type.preferredSuffix();
    // A type the database knows may still have no suffix, and then the result is empty like that
    // of an unknown type.
    if (suffix.isEmpty()) return {};
    return "." + suffix.toStdString();
}

}  // namespace viewer
