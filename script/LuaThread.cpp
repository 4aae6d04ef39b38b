/*
 * Runs a script on a worker thread whose state sits in one block that owner and thread both hold,
 * so either may let go first. The worker publishes its result under the block's mutex, wakes
 * waiters, then calls the finished callback. A stop sets a flag that the script's host polls and
 * that also cuts a sleep short.
 */
#include "script/LuaThread.h"

#include <condition_variable>
#include <mutex>

namespace padex::script {

namespace {
std::atomic<int> strays{0};
}

struct LuaThread::Shared {
    std::string script;
    LuaHostServices services;
    std::function<void()> finished;
    std::atomic<bool> stop{false};
    mutable std::mutex mutex;
    std::condition_variable cv;  // a stop (for a sleep) or the end of the run
    bool done = false;
    bool stray = false;  // the owner has stopped waiting
    LuaRunResult result;

    void run() {
        LuaHostServices host = services;
        // The raw this stays valid because the thread's lambda holds the shared block until run()
        // returns.
        host.stopRequested = [this] { return stop.load(); };
        host.sleepMs = [this](int32_t ms) {
            std::unique_lock lock(mutex);
            cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop.load(); });
        };
        LuaRunResult outcome = RunLuaScript(script, host);
        {
            std::lock_guard lock(mutex);
            result = std::move(outcome);
            done = true;
            // Read under the mutex the destructor holds while setting it, so each increment of
            // strays gets one decrement.
            if (stray) --strays;
            cv.notify_all();
        }
        // Called unlocked, so the callback may itself ask finished() or result().
        if (finished) finished();
    }
};

LuaThread::LuaThread(std::string script, LuaHostServices services, std::function<void()> finished)
    : shared_(std::make_shared<Shared>()) {
    shared_->script = std::move(script);
    shared_->services = std::move(services);
    shared_->finished = std::move(finished);
    thread_ = std::thread([shared = shared_] { shared->run(); });
}

LuaThread::~LuaThread() {
    requestStop();
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->done) {
            // Inside a C call that does not return: it keeps its own reference to what it
            // uses and ends when the call does.
            shared_->stray = true;
            ++strays;
            thread_.detach();
            return;
        }
    }
    if (thread_.joinable()) thread_.join();
}

void LuaThread::requestStop() {
    std::lock_guard lock(shared_->mutex);
    // Set under the mutex, or a sleep between its check and its wait would miss the wake-up.
    shared_->stop = true;
    shared_->cv.notify_all();
}

bool LuaThread::finished() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->done;
}

bool LuaThread::waitFinished(std::chrono::milliseconds timeout) {
    std::unique_lock lock(shared_->mutex);
    return shared_->cv.wait_for(lock, timeout, [this] { return shared_->done; });
}

// Before the end this gives a default result, whose ok is true.
LuaRunResult LuaThread::result() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->result;
}

void LuaThread::join() {
    if (finished() && thread_.joinable()) thread_.join();
}

int LuaThread::StrayCount() { return strays.load(); }

}  // namespace padex::script
