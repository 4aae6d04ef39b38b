#include "ops/HeldKeyWatch.h"

namespace padex::ops {

HeldKeyWatch::HeldKeyWatch(platform::Desktop& desktop, uint8_t virtualKey,
                           std::chrono::milliseconds hold, std::function<void()> onHeld,
                           std::chrono::milliseconds poll)
    : desktop_(desktop), key_(virtualKey), hold_(hold), poll_(poll), onHeld_(std::move(onHeld)) {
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
    ownPress_ = Clock::now();
}

void HeldKeyWatch::watch() {
    std::unique_lock lock(mutex_);
    bool holding = false;
    Clock::time_point downSince{};  // while holding: seen down at every poll since then
    bool fired = false;             // this hold has stopped things already
    while (!quit_) {
        if (armed_ == 0) {
            holding = false;
            cv_.wait(lock, [&] { return quit_ || armed_ > 0; });
            continue;
        }
        lock.unlock();
        const bool down = desktop_.keyIsDown(key_);
        const Clock::time_point now = Clock::now();
        lock.lock();
        if (!down) {
            holding = false;
            fired = false;
        } else {
            if (!holding || ownPress_ > downSince) downSince = now;
            holding = true;
            if (!fired && now - downSince >= hold_) {
                fired = true;
                lock.unlock();
                onHeld_();
                lock.lock();
            }
        }
        cv_.wait_for(lock, poll_, [&] { return quit_; });
    }
}

}  // namespace padex::ops
