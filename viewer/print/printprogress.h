// How far a print has come, and the user's way to stop it.
#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

class PrintProgress {
public:
    virtual ~PrintProgress() = default;
    // Called after each stretch of the body has been laid out and drawn: page is the page
    // being printed (from 1), done of total the characters of the body printed so far.
    // Returns false when the user asked to stop; the print then ends without printing more.
    virtual bool Advance(int page, qint64 done, qint64 total) = 0;
    // Called after each piece of the finished print has been handed to the printer: sent of
    // total bytes. Returns false when the user asked to stop; nothing of the print is
    // printed then.
    virtual bool Sent(qint64 sent, qint64 total) {
        Q_UNUSED(sent);
        Q_UNUSED(total);
        return true;
    }
};

// A window-modal box with a bar and a Cancel button over parent, shown kShowAfterMs after it
// is made unless the print is over by then, so a short print shows nothing. Every report
// (and the wait for the document) lets the event loop run, so the window keeps painting and
// answering; until the box shows, the user's input waits, so nothing else is started in the
// window while it prints, and once it shows, the box keeps the window's input to itself.
class PrintProgressBox : public PrintProgress {
public:
    static constexpr int kShowAfterMs = 200;

    explicit PrintProgressBox(QWidget* parent);
    ~PrintProgressBox() override;
    // Runs the event loop until ready() is true; false when the user asked to stop first.
    bool WaitFor(const std::function<bool()>& ready);
    bool Advance(int page, qint64 done, qint64 total) override;
    bool Sent(qint64 sent, qint64 total) override;

private:
    // Sets the bar and lets the event loop run; false when the user asked to stop.
    bool Show(const QString& label, qint64 done, qint64 total);

    std::unique_ptr<QProgressDialog> dialog_;
};
