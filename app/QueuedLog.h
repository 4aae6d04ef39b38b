#pragma once
// A log for what comes before the window exists or from inside its creation (the desktop's
// and the hot key's later lines: a refused device, a refused shortcut): lines are queued and
// go to the window's log on the GUI thread, which by then exists (the window is made before
// the event loop runs). Lines that arrive there with no window (after it has gone) are
// dropped; so are the lines still queued when this object goes.
//
// Bounded: at most kMaxPending lines wait for the GUI thread (a backend that logs in a loop
// while the window is busy). Lines beyond it are dropped and counted, and once the queue has
// been handed on, one line says how many, where they were lost.
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <mutex>
#include <vector>

#include "app/Unit1.h"
#include "base/ActivityLogSink.h"

namespace padex::app {

class QueuedLog final : public QObject, public padex::ActivityLogSink {
public:
    static constexpr size_t kMaxPending = 4096;

    // Lives on the GUI thread.
    using QObject::QObject;
    void setWindow(TForm1* window) { window_ = window; }
    // Any thread.
    void log(const QString& line) override;
    void logLines(std::span<const QString> lines) override;
    size_t pending() const;

private:
    void deliver();  // GUI thread

    mutable std::mutex mutex_;
    std::vector<QString> pending_;  // under mutex_
    uint64_t dropped_ = 0;          // under mutex_: since the last delivery
    bool posted_ = false;           // under mutex_: a delivery is on its way
    QPointer<TForm1> window_;
};

// The line of lines lost at this point of the log.
QString DroppedLinesText(uint64_t count);

}  // namespace padex::app
