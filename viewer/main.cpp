// The Caseway E-Mail Viewer: shows the message file named by the first argument.
#include <QApplication>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "viewer/allocation.h"
#include "viewer/bodydisplay/htmlreader.h"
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
    // A reading of an HTML body that was given up for a simpler form may still be inside
    // Qt, and cannot be stopped; Qt must not be torn down under it. The program ends at once.
    if (HtmlReader::RunningThreads() > 0) {
        std::fflush(nullptr);
        _exit(0);
    }
    return 0;  // every way the program ends is a normal end
}
