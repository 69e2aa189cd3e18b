// Hands a file to the desktop's default program for its type.
#pragma once

#include <string>

namespace viewer {

class Opener {
public:
    virtual ~Opener() = default;
    // Starts the program and returns at once; false when the desktop refused.
    virtual bool Open(const std::string& path) = 0;
};

// The desktop's own opener (xdg-open and friends, through Qt). Needs a GUI application object.
class DesktopOpener : public Opener {
public:
    bool Open(const std::string& path) override;
};

}  // namespace viewer
