// Runs a DocumentFill from the event loop: as many steps per turn as fit in about
// kTurnMilliseconds, so that input waits at most about that long while a long text loads.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

#include "viewer/bodydisplay/documentfill.h"

class ProgressiveFill : public QObject {
    Q_OBJECT
public:
    static constexpr int kTurnMilliseconds = 20;

    explicit ProgressiveFill(QObject* parent = nullptr);
    ~ProgressiveFill() override;

    // Goes on with fill from the event loop (any fill still running is dropped) and calls
    // finished once the whole text is in. An exception from a step stops the fill and is
    // shown in the default error box.
    void Start(std::unique_ptr<DocumentFill> fill, std::function<void()> finished);
    // Runs the remaining steps now; an exception passes to the caller. Does nothing while a
    // step is running (from inside a message box that the step opened, say).
    void Finish();
    // Drops the fill; finished is not called.
    void Cancel();
    bool Running() const { return fill_ != nullptr; }

private:
    void Turn();
    void Done();

    std::shared_ptr<DocumentFill> fill_;
    std::function<void()> finished_;
    QTimer timer_;
    bool stepping_ = false;
};
