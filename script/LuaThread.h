#pragma once
// A script run on a thread of its own, so that nothing the script does (a loop in a message
// handler, a long call inside a C library function) can hold the window: the window waits
// for the run, serves its host functions and stops it, and can always stop waiting.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "script/LuaHost.h"

namespace padex::script {

class LuaThread {
public:
    // Runs script with services on a new thread at once. The services are called on that
    // thread, except sleepMs and stopRequested, which the thread serves itself: a sleep
    // ends early at a stop. They must not refer to anything that may go before the thread
    // ends (a thread whose owner stopped waiting goes on until its C call returns).
    // finished, when given, is called on the thread once the run is over.
    LuaThread(std::string script, LuaHostServices services, std::function<void()> finished = {});
    ~LuaThread();  // a finished run is joined; one still inside a C call is left to end
    LuaThread(const LuaThread&) = delete;
    LuaThread& operator=(const LuaThread&) = delete;

    void requestStop();  // any thread
    bool finished() const;
    // Waits up to timeout for the run to end; true once it has.
    bool waitFinished(std::chrono::milliseconds timeout);
    // The run's outcome, once finished.
    LuaRunResult result() const;
    // Once finished: waits for the thread itself to end.
    void join();

    // Threads left running by owners that stopped waiting for them, until they end.
    static int StrayCount();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace padex::script
