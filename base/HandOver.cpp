/*
 * Queues the function on the context's thread and blocks the worker on a condition variable until
 * its ticket is done or the object is cancelled. The mutex in State guards both the cancelled flag
 * and the tickets. The queued lambda shares ownership of State and ticket, so it may outlive the
 * wait and the HandOver itself. Cancelling is final: nothing clears the flag.
 */
#include "base/HandOver.h"

#include <QThread>

namespace padex {

HandOver::HandOver(QObject* context) : context_(context), state_(std::make_shared<State>()) {}

bool HandOver::call(std::function<void()> fn) {
    return call(std::move(fn), std::chrono::steady_clock::time_point::max(), {});
}

bool HandOver::call(std::function<void()> fn, std::chrono::steady_clock::time_point deadline,
                    const std::function<void()>& atDeadline) {
    QObject* ctx = context_.data();
    if (!ctx || cancelled()) return false;
    // Waiting here would block the very thread that has to run the queued call.
    if (QThread::currentThread() == ctx->thread()) {
        fn();
        return true;
    }
    struct Ticket {
        bool done = false;
        bool ran = false;
    };
    // Marks the ticket done when the queued call is destroyed, whether it ran or was
    // dropped because its context object went away, so the worker never waits forever.
    struct Guard {
        std::shared_ptr<State> state;
        std::shared_ptr<Ticket> ticket;
        ~Guard() {
            std::lock_guard lock(state->mutex);
            ticket->done = true;
            state->cv.notify_all();
        }
    };
    auto ticket = std::make_shared<Ticket>();
    auto state = state_;
    auto guard = std::make_shared<Guard>();
    guard->state = state;
    guard->ticket = ticket;
    bool queued = QMetaObject::invokeMethod(
        ctx,
        [guard, fn = std::move(fn)] {
            {
                std::lock_guard lock(guard->state->mutex);
                if (guard->state->cancelled) return;
            }
            // Runs unlocked: fn may itself cancel (a release from inside a handler).
            fn();
            std::lock_guard lock(guard->state->mutex);
            guard->ticket->ran = true;
        },
        Qt::QueuedConnection);
    // The worker gives up its own reference; otherwise a call dropped unrun would never mark the
    // ticket done.
    guard.reset();
    if (!queued) return false;
    std::unique_lock lock(state->mutex);
    const auto over = [&] { return ticket->done || state->cancelled; };
    // An empty atDeadline skips the timed wait, so the plain overload's time_point::max() is never
    // waited on.
    if (atDeadline && !state->cv.wait_until(lock, deadline, over)) {
        lock.unlock();
        atDeadline();
        lock.lock();
    }
    state->cv.wait(lock, over);
    // Read under the lock. False can also mean that cancel came while fn was still running.
    return ticket->ran;
}

void HandOver::cancel() {
    std::lock_guard lock(state_->mutex);
    state_->cancelled = true;
    state_->cv.notify_all();
}

bool HandOver::cancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

}  // namespace padex
