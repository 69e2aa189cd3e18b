// The companion files of a message: the ".bcc" recipient list and the ".ATT" attachment
// store lie beside the message file under its name with another extension.
#pragma once

#include <string>

namespace viewer {

// The message path with the extension of its file name (from its last dot on) replaced by
// extension, or with extension added when the file name has no dot. A dot in a folder name
// does not count, and a file name that starts with its only dot (".cwm") is all extension,
// so its companion is named by the extension alone (".bcc").
std::string CompanionPath(const std::string& messagePath, const std::string& extension);

}  // namespace viewer
