// The Caseway E-Mail Viewer: shows the message file named by the first argument.
#include <QApplication>

#include "viewer/dialogs.h"
#include "viewer/splashform.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
    TForm1 splash(QCoreApplication::arguments());
    splash.show();
    app.exec();
    return 0;  // every way the program ends is a normal end
}
