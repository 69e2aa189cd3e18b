/*
 * Derives a companion path by swapping or adding the extension of the message's file name.
 */
#include "viewer/attachments/companionfiles.h"

namespace viewer {

std::string CompanionPath(const std::string& messagePath, const std::string& extension) {
    const size_t slash = messagePath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = messagePath.rfind('.');
    // A dot before nameStart lies in a folder name: "a.d/msg" gives "a.d/msg.bcc".
    const bool hasDot = dot != std::string::npos && dot >= nameStart;
    return (hasDot ? messagePath.substr(0, dot) : messagePath) + extension;
}

}  // namespace viewer
