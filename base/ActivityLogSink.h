#pragma once
// Where the layers below the window write the activity log: the runs of PC operations, the
// script, the desktop backends and the hot key, the datagram log. The window's log
// (app/LogSink.h) is the one behind it; tests record instead.
//
// Any thread. Once log has returned the line is in the log, and it never waits for the
// window, so "logged before the next step" holds for a worker. The log puts the time of day
// before the line.
#include <QString>
#include <span>

namespace padex {

class ActivityLogSink {
public:
    virtual void log(const QString& line) = 0;
    // Lines that belong together (a datagram's heading and its text), in order, with no
    // other thread's line between them. The default suits a sink that one thread writes at a
    // time; a sink that several threads share keeps them together itself.
    virtual void logLines(std::span<const QString> lines) {
        for (const QString& line : lines) log(line);
    }

protected:
    ~ActivityLogSink() = default;
};

}  // namespace padex
