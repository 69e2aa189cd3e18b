// The Caseway E-Mail Viewer: shows the message file named by the first argument.
#include <QApplication>

#include <string>
#include <vector>

#include "viewer/allocation.h"
#include "viewer/common/dialogs.h"
#include "viewer/splashform.h"

int main(int argc, char** argv) {
    // Message bodies pass through big temporary buffers on their way from the file.
    GiveBigBlocksBackPromptly();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
    // The arguments as bytes: QCoreApplication::arguments() would turn a file name that is
    // not valid UTF-8 into another name. The application object has taken its own options
    // out of argv already.
    std::vector<std::string> arguments(argv, argv + argc);
    TForm1 splash(std::move(arguments));
    splash.show();
    app.exec();
    return 0;  // every way the program ends is a normal end
}
