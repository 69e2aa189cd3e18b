/*
 * Drives a DocumentFill in timed turns of the event loop. Start arms a zero-interval single-shot
 * timer whose timeout runs Turn, which steps until the fill ends or kTurnMilliseconds pass, then
 * rearms it. Finish runs all remaining steps at once. stepping_ blocks reentry while a step runs.
 * Every ending goes through Cancel, which drops silently, or Done, which drops and then calls
 * finished.
 */
#include "viewer/bodydisplay/progressivefill.h"

#include <QElapsedTimer>

#include "viewer/common/dialogs.h"

ProgressiveFill::ProgressiveFill(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &ProgressiveFill::Turn);
}

ProgressiveFill::~ProgressiveFill() = default;

void ProgressiveFill::Start(std::unique_ptr<DocumentFill> fill, std::function<void()> finished) {
    fill_ = std::move(fill);
    finished_ = std::move(finished);
    timer_.start();
}

void ProgressiveFill::Cancel() {
    timer_.stop();
    fill_.reset();
    finished_ = nullptr;
}

void ProgressiveFill::Done() {
    timer_.stop();
    fill_.reset();
    // finished_ is emptied before the call, so a callback that starts a new fill keeps the
    // finished it passed.
    auto finished = std::move(finished_);
    finished_ = nullptr;
    if (finished) finished();
}

void ProgressiveFill::Turn() {
    if (!fill_ || stepping_) return;
    // Kept alive while its step runs, even if the step ends up cancelling it.
    const std::shared_ptr<DocumentFill> fill = fill_;
    QElapsedTimer clock;
    clock.start();
    do {
        bool more = false;
        bool ok = false;
        stepping_ = true;
        // ok stays false when the step did not return normally, and the fill is then cancelled.
        RunHandler([&] {
            more = fill->Step();
            ok = true;
        });
        stepping_ = false;
        if (fill_ != fill) return;  // cancelled or replaced meanwhile
        if (!ok) {
            Cancel();
            return;
        }
        if (!more) {
            Done();
            return;
        }
    } while (clock.elapsed() < kTurnMilliseconds);
    timer_.start();
}

void ProgressiveFill::Finish() {
    if (!fill_ || stepping_) return;
    timer_.stop();
    const std::shared_ptr<DocumentFill> fill = fill_;
    struct Stepping {
        bool& flag;
        explicit Stepping(bool& f) : flag(f) { flag = true; }
        ~Stepping() { flag = false; }
    };
    for (;;) {
        bool more;
        {
            // The guard clears stepping_ even when Step throws.
            Stepping guard(stepping_);
            try {
                more = fill->Step();
            } catch (...) {
                // Only the fill this call was running is cancelled; one started meanwhile is kept.
                if (fill_ == fill) Cancel();
                throw;
            }
        }
        if (fill_ != fill) return;
        if (!more) break;
    }
    Done();
}
