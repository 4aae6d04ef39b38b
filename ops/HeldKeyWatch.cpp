#include "ops/HeldKeyWatch.h"

namespace padex::ops {

HeldKeyWatch::HeldKeyWatch(platform::Desktop& desktop, uint8_t virtualKey,
                           std::chrono::milliseconds hold, std::function<void()> onHeld,
                           std::chrono::milliseconds poll)
    : desktop_(desktop), key_(virtualKey), rule_(hold), poll_(poll), onHeld_(std::move(onHeld)) {
    thread_ = std::thread([this] { watch(); });
}

HeldKeyWatch::~HeldKeyWatch() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void HeldKeyWatch::arm() {
    std::lock_guard lock(mutex_);
    ++armed_;
    cv_.notify_all();
}

void HeldKeyWatch::disarm() {
    std::lock_guard lock(mutex_);
    if (armed_ > 0) --armed_;
}

void HeldKeyWatch::ownPress() {
    std::lock_guard lock(mutex_);
    ownPress_ = WatchClock::now();
}

void HeldKeyWatch::watch() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (armed_ == 0) {
            rule_.reset();
            cv_.wait(lock, [&] { return quit_ || armed_ > 0; });
            // The first poll one period after arming: a run's first key is on its way to the
            // display server right now, and a query sent beside it would delay it. A hold of
            // half a second loses nothing by it.
            cv_.wait_for(lock, poll_, [&] { return quit_; });
            continue;
        }
        lock.unlock();
        const bool down = desktop_.keyIsDown(key_);
        lock.lock();
        if (rule_.poll(down, WatchClock::now(), ownPress_)) {
            lock.unlock();
            onHeld_();
            lock.lock();
        }
        cv_.wait_for(lock, poll_, [&] { return quit_; });
    }
}

bool HoldRule::poll(bool down, WatchClock::time_point now, WatchClock::time_point lastOwnPress) {
    if (!down) {
        reset();
        return false;
    }
    if (!holding_ || lastOwnPress > since_) since_ = now;
    holding_ = true;
    if (fired_ || now - since_ < hold_) return false;
    fired_ = true;
    return true;
}

}  // namespace padex::ops
