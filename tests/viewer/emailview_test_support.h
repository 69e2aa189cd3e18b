// Shared helpers of the message-window tests: message files in a temporary folder and a
// window loaded from one.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "viewer/emailview.h"
#include "viewer_fakes.h"

struct EmailViewTestAccess {
    static mime::TMimePart* Placeholder(TfrmEmailView& view) { return view.FPlaceholderPart.get(); }
    static std::string MessageFileName(TfrmEmailView& view) { return view.FMessageFileName; }
    static std::string LinkPolicy(TfrmEmailView& view) { return view.FLinkPolicy; }
    static bool LoadImages(TfrmEmailView& view) { return view.FLoadImages; }
    // The part shown as the body (null for the placeholder).
    static const mime::TMimePart* BodyPart(TfrmEmailView& view) { return view.FBodyPart; }
    // The parts behind the list's part items, in list order (the item data that opening and
    // saving read: kind 1 is a part item, the next role holds the part).
    static std::vector<const mime::TMimePart*> ListedParts(TfrmEmailView& view) {
        std::vector<const mime::TMimePart*> parts;
        for (int i = 0; i < view.RzListView1->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = view.RzListView1->topLevelItem(i);
            if (item->data(0, Qt::UserRole).toInt() != 1) continue;
            parts.push_back(reinterpret_cast<const mime::TMimePart*>(item->data(0, Qt::UserRole + 1).value<quintptr>()));
        }
        return parts;
    }
};

class MessageFolder {
public:
    // Writes bytes to a file of the folder and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) {
        const QString path = dir_.filePath(QString::fromStdString(name));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path.toStdString();
    }
    std::string Path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }

private:
    QTemporaryDir dir_;
};

// A window with the message loaded (not shown).
inline std::unique_ptr<TfrmEmailView> LoadedView(MessageFolder& folder, const std::string& message,
                                                 const std::string& name = "m.cwm") {
    auto view = std::make_unique<TfrmEmailView>();
    view->LoadMessageFile(folder.Write(name, message));
    return view;
}

template <class W>
W* FindIn(const QWidget& window, const char* name) {
    return window.findChild<W*>(QString::fromLatin1(name));
}
