// The splash window: the program's main window, shown from start to end. Once it is on
// screen it starts the message window for the file named by the first argument.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QFrame;
class QLabel;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // arguments: the command line as bytes, program first (argv as the application object
    // left it; a path need not be valid UTF-8). requestEnd: ends the program (by default
    // QCoreApplication::quit).
    explicit TForm1(std::vector<std::string> arguments, std::function<void()> requestEnd = {});
    ~TForm1() override;

    // Sets the version text.
    void FormCreate();
    // Checks the command line and runs the viewer or shows "Unable to locate e-mail to
    // display."; requests the end of the program in both cases.
    void WMStartViewer();
    // Creates the message window, lets it show the file, frees it and requests the end
    // of the program, also when loading fails (its error is then shown).
    void RunViewer(const std::string& path);

protected:
    // FormShow: posts the start message to the splash itself.
    void showEvent(QShowEvent* event) override;

private:
    std::vector<std::string> arguments_;
    std::function<void()> requestEnd_;
    bool startPosted_ = false;

    QFrame* RzPanel1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lblVersion = nullptr;
};
