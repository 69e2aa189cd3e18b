#include "viewer/attachments/mimeregistry.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

#include <string_view>
#include <utility>

namespace viewer {

namespace {

// Non-standard names in common use that the MIME database lacks, with the type each
// stands for.
constexpr std::pair<std::string_view, std::string_view> kMailerAliases[] = {
    {"image/x-png", "image/png"},
    {"image/jpg", "image/jpeg"},
    {"image/pjpeg", "image/jpeg"},
    {"image/x-ms-bmp", "image/bmp"},
};

// Types whose registered suffix the database does not prefer: it gives vCalendar 1.0's
// ".vcs" for text/calendar, whose files (RFC 5545) are ".ics", the name calendar programs
// take.
constexpr std::pair<std::string_view, std::string_view> kRegisteredSuffixes[] = {
    {"text/calendar", ".ics"},
};

std::string_view StandardType(std::string_view contentType) {
    for (const auto& [alias, standard] : kMailerAliases)
        if (contentType == alias) return standard;
    return contentType;
}

QMimeType LookUp(const std::string& contentType) {
    const std::string_view type = StandardType(contentType);
    // Content types are ASCII; Latin-1 keeps any stray byte one character.
    return QMimeDatabase().mimeTypeForName(QString::fromLatin1(type.data(), static_cast<qsizetype>(type.size())));
}

}  // namespace

bool ContentTypeKnown(const std::string& contentType) {
    return !contentType.empty() && LookUp(contentType).isValid();
}

std::string ContentTypeExtension(const std::string& contentType) {
    if (contentType.empty()) return {};
    for (const auto& [type, suffix] : kRegisteredSuffixes)
        if (contentType == type) return std::string(suffix);
    const QMimeType type = LookUp(contentType);
    if (!type.isValid()) return {};
    const QString suffix = type.preferredSuffix();
    if (suffix.isEmpty()) return {};
    return "." + suffix.toStdString();
}

}  // namespace viewer
