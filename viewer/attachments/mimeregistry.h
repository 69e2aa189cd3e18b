// Content type -> file-name extension, looked up in the desktop's MIME database
// (shared-mime-info). Used to name listed parts whose headers give no name.
#pragma once

#include <string>

namespace viewer {

// Both take content types in lower case, as the attachment list reads them. Types that
// mailers write but the database does not know (image/x-png, image/jpg, image/pjpeg,
// image/x-ms-bmp) are looked up under the standard type they stand for.

// True when the MIME database knows the content type (also under an alias).
bool ContentTypeKnown(const std::string& contentType);

// The type's preferred file-name suffix with a leading dot (".png"), or the one the
// type is registered with where the database prefers another (".ics" for text/calendar);
// empty when the type is unknown or has no suffix.
std::string ContentTypeExtension(const std::string& contentType);

}  // namespace viewer
