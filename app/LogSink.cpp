#include "app/LogSink.h"

#include "app/AppText.h"
#include "app/ShownText.h"

namespace padex::app {

void LogSink::log(const QString& line) { append(NowText() + QStringLiteral(": ") + line); }

void LogSink::append(const QString& line) {
    // Built outside the lock: a long line costs its writer, not every other thread.
    // A line built by appending can hold up to twice its size; kept for long, it is kept at
    // its size.
    QString kept =
        line.capacity() - line.size() > 16 ? QString(line.constData(), line.size()) : line;
    QString shown = ShownLine(kept);
    const qsizetype size = kept.size();
    bool wake = false;
    std::unique_lock<std::recursive_mutex> mirrorLock;
    {
        std::lock_guard lock(mutex_);
        ++total_;
        lines_.push_back(kept);  // shares the text with kept
        chars_ += size;
        while (lines_.size() > size_t(kMaxLines) || (chars_ > kMaxChars && lines_.size() > 1)) {
            chars_ -= lines_.front().size();
            lines_.pop_front();
            pending_.dropped = true;
        }
        pending_.chars += shown.size() + 1;
        pending_.shown.push_back(std::move(shown));
        // Lines that would fall off the memo within this batch are never drawn.
        while (pending_.shown.size() > size_t(kMaxLines) || pending_.chars > kMaxPendingChars) {
            pending_.chars -= pending_.shown.front().size() + 1;
            pending_.shown.pop_front();
        }
        // The mirror is written outside the log's lock (it may be slow, or log itself) but
        // in the log's order: its lock is taken before the log's is let go.
        if (mirror_) mirrorLock = std::unique_lock(mirrorMutex_);
        wake = !woken_;
        woken_ = true;
    }
    if (mirrorLock) mirror_(kept);
    mirrorLock = {};
    if (wake && wake_) wake_();
}

void LogSink::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
    chars_ = 0;
    pending_.shown.clear();
    pending_.chars = 0;
}

LogSink::Pending LogSink::takePending() {
    std::lock_guard lock(mutex_);
    Pending taken = std::move(pending_);
    pending_ = Pending{};
    woken_ = false;
    return taken;
}

std::deque<QString> LogSink::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

qsizetype LogSink::chars() const {
    std::lock_guard lock(mutex_);
    return chars_;
}

qint64 LogSink::totalAppended() const {
    std::lock_guard lock(mutex_);
    return total_;
}

}  // namespace padex::app
