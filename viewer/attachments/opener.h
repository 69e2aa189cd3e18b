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

// The opener in force: the desktop's unless a test installed its own.
Opener& AppOpener();

// Installs a substitute for the lifetime of the guard, then puts the previous one back.
class ScopedOpener {
public:
    explicit ScopedOpener(Opener& substitute);
    ~ScopedOpener();
    ScopedOpener(const ScopedOpener&) = delete;
    ScopedOpener& operator=(const ScopedOpener&) = delete;

private:
    Opener* previous_;
};

}  // namespace viewer
