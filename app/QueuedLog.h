#pragma once
// A log for what comes before the window exists or from inside its creation (the desktop's
// and the hot key's later lines: a refused device, a refused shortcut): each line is queued to
// the GUI thread and goes to the window's log there, which by then exists (the window is made
// before the event loop runs). A line that arrives there with no window (after it has gone) is
// dropped; so are the lines still queued when this object goes.
#include <QObject>
#include <QPointer>

#include "app/Unit1.h"
#include "base/ActivityLogSink.h"

namespace padex::app {

class QueuedLog final : public QObject, public padex::ActivityLogSink {
public:
    // Lives on the GUI thread.
    using QObject::QObject;
    void setWindow(TForm1* window) { window_ = window; }
    // Any thread.
    void log(const QString& line) override {
        QMetaObject::invokeMethod(
            this,
            [this, line] {
                if (window_) window_->Log(line);
            },
            Qt::QueuedConnection);
    }

private:
    QPointer<TForm1> window_;
};

}  // namespace padex::app
