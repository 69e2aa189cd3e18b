/*
 * Opens a local path by turning it into a file URL for Qt's desktop services.
 */
#include "viewer/opener.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace viewer {

bool DesktopOpener::Open(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace viewer
