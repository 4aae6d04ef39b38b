#pragma once
// Where the layers below the window write the activity log: the runs of PC operations, the
// script, the desktop backends and the hot key, the datagram log. The window's log
// (app/LogSink.h) is the one behind it; tests record instead.
//
// Any thread. Once log has returned the line is in the log, and it never waits for the
// window, so "logged before the next step" holds for a worker. The log puts the time of day
// before the line.
#include <QString>

namespace padex {

class ActivityLogSink {
public:
    virtual void log(const QString& line) = 0;

protected:
    ~ActivityLogSink() = default;
};

}  // namespace padex
