#include "app/QueuedLog.h"

namespace padex::app {

void QueuedLog::log(const QString& line) { logLines(std::span(&line, 1)); }

void QueuedLog::logLines(std::span<const QString> lines) {
    bool post = false;
    {
        std::lock_guard lock(mutex_);
        // Lines that belong together are kept or dropped together.
        if (pending_.size() + lines.size() > kMaxPending) {
            dropped_ += lines.size();
            return;
        }
        pending_.insert(pending_.end(), lines.begin(), lines.end());
        post = !posted_;
        posted_ = true;
    }
    // One posted call per batch, not per line: the event queue stays as short as the bound.
    if (post) QMetaObject::invokeMethod(this, &QueuedLog::deliver, Qt::QueuedConnection);
}

size_t QueuedLog::pending() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

void QueuedLog::deliver() {
    std::vector<QString> lines;
    uint64_t dropped = 0;
    {
        std::lock_guard lock(mutex_);
        lines.swap(pending_);
        dropped = dropped_;
        dropped_ = 0;
        posted_ = false;
    }
    if (!window_) return;
    // Every drop came while the queue was full, after the lines it held: the count follows
    // them.
    if (dropped > 0) lines.push_back(DroppedLinesText(dropped));
    for (const QString& line : lines) window_->Log(line);
}

QString DroppedLinesText(uint64_t count) {
    return QStringLiteral("Log: %1 lines dropped").arg(qulonglong(count));
}

}  // namespace padex::app
