#pragma once
// A worker thread's synchronous call into the GUI thread: the worker waits until the GUI
// thread has run the function. Unlike a blocking queued connection it can be cancelled from
// the GUI thread, so the GUI thread may stop and join a worker that is waiting in a call
// without deadlocking, and no call runs after cancel() or after the context object is gone.
#include <QObject>
#include <QPointer>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace padex {

class HandOver {
public:
    // context: a QObject living in the GUI thread; calls run in its thread.
    explicit HandOver(QObject* context);
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;

    // Worker side. Runs fn on the GUI thread and returns true once it has run; returns
    // false at once (fn not run) when cancelled. Called from the GUI thread itself, fn runs
    // directly. fn must own what it uses (capture by value): a cancelled call may still be
    // queued when the worker has moved on.
    bool call(std::function<void()> fn);

    // As call, but when fn has not run by the deadline, atDeadline runs on the calling thread
    // (a key the worker holds goes up on time) and the wait goes on.
    bool call(std::function<void()> fn, std::chrono::steady_clock::time_point deadline,
              const std::function<void()>& atDeadline);

    // Any thread. Wakes every waiting call; later calls return false.
    void cancel();
    bool cancelled() const;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        bool cancelled = false;
    };
    QPointer<QObject> context_;
    std::shared_ptr<State> state_;
};

}  // namespace padex
