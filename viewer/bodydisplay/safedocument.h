// The documents of the body display: documents that never read a resource by themselves.
//
// Qt's rich-text classes would read local files named in a document (file: URLs, absolute
// paths, linked style sheets, background pictures, even data: URLs) when nobody has given
// the document that resource. A SafeTextDocument has every resource given to it (with
// addResource) and answers any other with nothing: a picture with a transparent 1 x 1
// placeholder, anything else with an empty text.
#pragma once

#include <QTextDocument>

class SafeTextDocument final : public QTextDocument {
public:
    explicit SafeTextDocument(QObject* parent = nullptr);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};
