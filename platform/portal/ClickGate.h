#pragma once
// Keeps one run's click whole: from the move to the button's release no other run may move
// the pointer or press the button, or the portal delivers a press at the other run's place
// and clicks are lost. A holder that never releases is overtaken after a while, so a run that
// dies mid-click cannot block the others.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace padex::platform::portal {

class ClickGate {
public:
    explicit ClickGate(std::chrono::milliseconds overtakeAfter) : overtakeAfter_(overtakeAfter) {}

    // The calling thread holds the gate once this returns (at once when it holds it already).
    void enter();
    // Gives the gate up when the calling thread holds it.
    void leave();
    // Lets every waiter through from now on (the desktop is going away).
    void open();

private:
    const std::chrono::milliseconds overtakeAfter_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<std::thread::id> holder_;
    std::chrono::steady_clock::time_point heldSince_;
    bool open_ = false;
};

}  // namespace padex::platform::portal
