// Content type -> file-name extension, looked up in the desktop's MIME database
// (shared-mime-info). Used to name inline images whose headers give no name.
#pragma once

#include <string>

namespace viewer {

// True when the MIME database knows the content type (also under an alias).
bool ContentTypeKnown(const std::string& contentType);

// The type's preferred file-name suffix with a leading dot (".png"); empty when
// the type is unknown or has no suffix.
std::string ContentTypeExtension(const std::string& contentType);

}  // namespace viewer
