/*
 * Keeps one shared opener pointer, at first the desktop opener, which AppOpener reads and
 * ScopedOpener replaces and restores.
 */
#include "viewer/attachments/opener.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace viewer {

namespace {

Opener*& Current() {
    static DesktopOpener desktop;
    static Opener* current = &desktop;
    return current;
}

}  // namespace

bool DesktopOpener::Open(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

Opener& AppOpener() { return *Current(); }

ScopedOpener::ScopedOpener(Opener& substitute) : previous_(Current()) { Current() = &substitute; }

// Restoring the saved pointer lets guards nest, when they end in reverse order.
ScopedOpener::~ScopedOpener() { Current() = previous_; }

}  // namespace viewer
