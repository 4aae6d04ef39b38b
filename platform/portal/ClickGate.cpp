/*
 * Until open() is called, lends the gate to one thread at a time, known by its id.
 */
#include "platform/portal/ClickGate.h"

namespace padex::platform::portal {

void ClickGate::enter() {
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock lock(mutex_);
    while (!open_ && holder_ && *holder_ != me) {
        const auto deadline = heldSince_ + overtakeAfter_;
        // The time is checked again because heldSince_ moves when the gate changes hands during
        // the wait.
        if (cv_.wait_until(lock, deadline) == std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= heldSince_ + overtakeAfter_)
            break;
    }
    // Entering again while holding does not extend the hold.
    if (!holder_ || *holder_ != me) heldSince_ = std::chrono::steady_clock::now();
    holder_ = me;
}

void ClickGate::leave() {
    std::lock_guard lock(mutex_);
    // An overtaken thread's late leave() must not release the new holder's gate.
    if (holder_ && *holder_ == std::this_thread::get_id()) {
        holder_.reset();
        cv_.notify_all();
    }
}

void ClickGate::open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
}

}  // namespace padex::platform::portal
