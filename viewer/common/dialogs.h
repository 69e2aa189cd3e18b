// The window system's boxes, dialogs and screen cursor behind small interfaces, so that
// tests can answer them and see what was asked. The program uses the Qt implementations;
// a test installs a fake with ScopedDialogs / ScopedCursor.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "mime/lines.h"

class QWidget;

// The program's title: task-bar text and the caption of boxes that have none of their own.
inline constexpr const char* kApplicationTitle = "Caseway E-Mail Viewer";

class Dialogs {
public:
    enum class Icon { None, Information, Warning, Error };
    enum class Answer { Yes, No, Cancel };

    virtual ~Dialogs() = default;

    // A modal box with one "OK" button; returns when the user has closed it. The box never
    // grows past the screen: a line longer than 500 characters is cut, and lines past the
    // screen's height are left out, each cut marked with "…".
    virtual void MessageBox(const std::string& text, const std::string& caption, Icon icon) = 0;

    // A modal box that lists the lines, one per row and unchanged but for control
    // characters, which show as blanks, with one "OK" button and no icon. It never grows
    // past the screen: a long list scrolls, and only the rows in sight are drawn. Returns
    // when the user has closed it.
    virtual void ListBox(const mime::TLineList& lines, const std::string& caption) = 0;

    // A modal question with a warning icon and the buttons "Yes" and "No", and "Cancel"
    // when withCancel (its text cut to the screen like MessageBox's). Closing the box answers Cancel, or No when there is no Cancel. A
    // substitute that does not answer questions gets that answer too, so nothing is done
    // that the user did not agree to.
    virtual Answer Question(const std::string& text, const std::string& caption, bool withCancel) {
        (void)text;
        (void)caption;
        return withCancel ? Answer::Cancel : Answer::No;
    }

    // The save dialog. filter is in the "Description|pattern|Description|pattern" form
    // ("All Files (*.*)|*.*"); fileName is the name proposed, or a path, whose folder the
    // dialog then opens in. Returns the chosen path, or nothing when the user cancels.
    // Choosing an existing file does not ask here: the caller asks (Question) before it
    // replaces a file.
    virtual std::optional<std::string> SaveFileDialog(const std::string& filter,
                                                      const std::string& fileName) = 0;

    // The folder dialog (with buttons to create and delete folders). Returns the chosen
    // folder, or nothing when the user cancels.
    virtual std::optional<std::string> SelectFolderDialog(const std::string& title) = 0;
};

// The screen cursor is one setting, not a stack: Default restores the normal cursor
// however often HourGlass was set before.
class Cursor {
public:
    enum class Shape { Default, HourGlass };

    virtual ~Cursor() = default;
    virtual void SetShape(Shape shape) = 0;
    virtual Shape CurrentShape() const = 0;
};

// The implementations in force (the Qt ones unless a test installed its own).
Dialogs& AppDialogs();
Cursor& AppCursor();

// Installs a substitute for the lifetime of the guard, then puts the previous one back.
class ScopedDialogs {
public:
    explicit ScopedDialogs(Dialogs& substitute);
    ~ScopedDialogs();
    ScopedDialogs(const ScopedDialogs&) = delete;
    ScopedDialogs& operator=(const ScopedDialogs&) = delete;

private:
    Dialogs* previous_;
};

class ScopedCursor {
public:
    explicit ScopedCursor(Cursor& substitute);
    ~ScopedCursor();
    ScopedCursor(const ScopedCursor&) = delete;
    ScopedCursor& operator=(const ScopedCursor&) = delete;

private:
    Cursor* previous_;
};

// Sets the hourglass and sets the normal cursor back when the guard ends, also on an error.
class HourGlassGuard {
public:
    HourGlassGuard() { AppCursor().SetShape(Cursor::Shape::HourGlass); }
    ~HourGlassGuard() { AppCursor().SetShape(Cursor::Shape::Default); }
    HourGlassGuard(const HourGlassGuard&) = delete;
    HourGlassGuard& operator=(const HourGlassGuard&) = delete;
};

// The text of the default error box: a full stop is added when the last character sorts
// after "." (so "Failed" gets one, "Failed." and "Failed?" do not).
std::string ErrorBoxText(const std::string& what);

// The application's default error box for an exception: its text as above, the program's
// title as caption, the error icon, one "OK" button.
void ShowExceptionBox(const std::string& what);

// Runs an event handler; an exception that leaves it is shown in the default error box
// and the program goes on (Qt must never see an exception leave a slot).
void RunHandler(const std::function<void()>& handler);
