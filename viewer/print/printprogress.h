// How far a print has come, and the user's way to stop it.
#pragma once

#include <QtGlobal>

#include <memory>

class QProgressDialog;
class QWidget;

class PrintProgress {
public:
    virtual ~PrintProgress() = default;
    // Called after each stretch of the body has been printed: page is the page being
    // printed (from 1), done of total the characters of the body printed so far. Returns
    // false when the user asked to stop; the print then ends without printing more.
    virtual bool Advance(int page, qint64 done, qint64 total) = 0;
};

// A window-modal box with a bar and a Cancel button over parent. It appears only when the
// print looks like taking more than half a second, so a short print shows nothing.
class PrintProgressBox : public PrintProgress {
public:
    explicit PrintProgressBox(QWidget* parent);
    ~PrintProgressBox() override;
    bool Advance(int page, qint64 done, qint64 total) override;

private:
    std::unique_ptr<QProgressDialog> dialog_;
};
