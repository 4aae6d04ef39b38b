#pragma once
// The one activity log every thread writes to: runs, the board's reader, the script and the
// datagram drain. An append takes a short lock and returns; it never waits for the window.
// Once append has returned the line is in the log (and in the mirror, written in the log's
// order), so "logged before the next step" holds without any hand-over to the GUI thread.
// The window takes the lines waiting to be shown in batches (ActivityLog).
//
// Bounded by lines and by characters, so that no flood (a sender on the UDP port, a board
// that never stops replying, a script printing in a loop, a window blocked for seconds) can
// grow the process without end; older lines fall off the top. The model keeps every line
// whole, the newest one whatever its length; what waits to be shown is kept as shown (cut to
// kMaxShownChars, ShownText.h) and within the memo's own bound.
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "base/ActivityLogSink.h"

namespace padex::app {

class LogSink final : public padex::ActivityLogSink {
public:
    static constexpr int kMaxLines = 100'000;
    // Characters (UTF-16 units) the model keeps: 32 MB of text, room for a script's line of
    // ten million characters beside the lines before it.
    static constexpr qsizetype kMaxChars = qsizetype(16) << 20;
    // Characters waiting to be shown, counted as shown: no more than the memo holds.
    static constexpr qsizetype kMaxPendingChars = qsizetype(3) << 20;

    // Lines not yet shown, as shown, oldest first.
    struct Pending {
        std::deque<QString> shown;
        qsizetype chars = 0;   // of shown, one line end each included
        bool dropped = false;  // lines fell off the model since the last take
    };

    // Set both before a second thread appends. mirror gets every line whole, in the log's
    // order, one line at a time. wake is called on the appending thread when a
    // line waits to be shown and none did since the last takePending().
    void setMirror(std::function<void(const QString&)> mirror) { mirror_ = std::move(mirror); }
    void setWake(std::function<void()> wake) { wake_ = std::move(wake); }

    // Any thread. log puts the time of day before the line; append takes it as it is.
    // logLines and appendLines add their lines as one: no other thread's line falls between
    // them, in the log or in the mirror.
    void log(const QString& line) override;
    void logLines(std::span<const QString> lines) override;
    void append(const QString& line);
    void appendLines(std::span<const QString> lines);
    void clear();
    Pending takePending();
    std::deque<QString> lines() const;  // a copy, oldest first
    qsizetype chars() const;
    // Every line ever appended, including those that fell off or were cleared.
    qint64 totalAppended() const;

    // While one lives, lines this thread appends wake the window only when it ends: a reply
    // that starts a run tells the window after the run's first step is under way, not
    // before it. The lines are in the log at once, as ever.
    class WakeLater {
    public:
        explicit WakeLater(LogSink& sink);
        ~WakeLater();
        WakeLater(const WakeLater&) = delete;
        WakeLater& operator=(const WakeLater&) = delete;

    private:
        LogSink& sink_;
        LogSink* outer_;
        bool outerDue_;
    };

private:
    mutable std::mutex mutex_;
    std::recursive_mutex mirrorMutex_;  // taken in the log's order; a mirror may log
    std::deque<QString> lines_;
    qsizetype chars_ = 0;
    Pending pending_;
    bool woken_ = false;  // wake called since the last takePending
    qint64 total_ = 0;
    std::function<void(const QString&)> mirror_;
    std::function<void()> wake_;
};

}  // namespace padex::app
