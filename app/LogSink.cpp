#include "app/LogSink.h"

#include "app/AppText.h"
#include "app/ShownText.h"

namespace padex::app {

namespace {
// The sink whose wake this thread holds back (LogSink::WakeLater), and whether one is due.
thread_local LogSink* t_holding = nullptr;
thread_local bool t_wakeDue = false;
}  // namespace

LogSink::WakeLater::WakeLater(LogSink& sink)
    : sink_(sink), outer_(t_holding), outerDue_(t_wakeDue) {
    t_holding = &sink;
    t_wakeDue = false;
}

LogSink::WakeLater::~WakeLater() {
    const bool due = t_wakeDue;
    t_holding = outer_;
    t_wakeDue = outerDue_;
    if (!due) return;
    if (outer_ == &sink_)
        t_wakeDue = true;  // the outer one wakes
    else if (sink_.wake_)
        sink_.wake_();
}

void LogSink::log(const QString& line) { append(NowText() + QStringLiteral(": ") + line); }

void LogSink::logLines(std::span<const QString> lines) {
    const QString now = NowText() + QStringLiteral(": ");
    std::vector<QString> stamped;
    stamped.reserve(lines.size());
    for (const QString& line : lines) stamped.push_back(now + line);
    appendLines(stamped);
}

void LogSink::append(const QString& line) { appendLines(std::span(&line, 1)); }

void LogSink::appendLines(std::span<const QString> lines) {
    if (lines.empty()) return;
    // Built outside the lock: a long line costs its writer, not every other thread.
    // A line built by appending can hold up to twice its size; kept for long, it is kept at
    // its size.
    std::vector<QString> kept;
    std::vector<QString> shown;
    kept.reserve(lines.size());
    shown.reserve(lines.size());
    for (const QString& line : lines) {
        kept.push_back(line.capacity() - line.size() > 16 ? QString(line.constData(), line.size())
                                                          : line);
        shown.push_back(ShownLine(kept.back()));
    }
    bool wake = false;
    std::unique_lock<std::recursive_mutex> mirrorLock;
    {
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < kept.size(); ++i) {
            ++total_;
            lines_.push_back(kept[i]);  // shares the text with kept
            chars_ += kept[i].size();
            pending_.chars += shown[i].size() + 1;
            pending_.shown.push_back(std::move(shown[i]));
        }
        while (lines_.size() > size_t(kMaxLines) || (chars_ > kMaxChars && lines_.size() > 1)) {
            chars_ -= lines_.front().size();
            lines_.pop_front();
            pending_.dropped = true;
        }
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
    if (mirrorLock)
        for (const QString& line : kept) mirror_(line);
    mirrorLock = {};
    if (!wake) return;
    if (t_holding == this)
        t_wakeDue = true;
    else if (wake_)
        wake_();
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
