#pragma once
// The owner's abort: a key held down for a while (Esc for half a second) stops what the tool
// is doing. The key state is read through the desktop on a thread of its own, so the abort
// works while the GUI thread is busy inside a script or a run types into the wrong window.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "base/VirtualKeys.h"
#include "platform/Desktop.h"

namespace padex::ops {

inline constexpr uint8_t kAbortKey = vk::kEscape;
inline constexpr std::chrono::milliseconds kAbortHold{500};

using WatchClock = std::chrono::steady_clock;

// The rule the watch applies to its polls: fire once per hold, when the key has been seen
// down at every poll for `hold`, counted from the later of its first down poll and the tool's
// own last press of it (a run's [ESC] goes down and up within its 20 ms: the tool's own
// presses never add up to an abort, however many follow each other).
class HoldRule {
public:
    explicit HoldRule(std::chrono::milliseconds hold) : hold_(hold) {}
    bool poll(bool down, WatchClock::time_point now, WatchClock::time_point lastOwnPress);
    void reset() { holding_ = fired_ = false; }

private:
    std::chrono::milliseconds hold_;
    bool holding_ = false;
    bool fired_ = false;  // this hold has fired already
    WatchClock::time_point since_{};
};

class HeldKeyWatch {
public:
    // onHeld runs on the watch's thread, once per hold, when the key has been seen down at
    // every poll for `hold`. The key is polled only while the watch is armed.
    HeldKeyWatch(platform::Desktop& desktop, uint8_t virtualKey, std::chrono::milliseconds hold,
                 std::function<void()> onHeld,
                 std::chrono::milliseconds poll = std::chrono::milliseconds(20));
    ~HeldKeyWatch();
    HeldKeyWatch(const HeldKeyWatch&) = delete;
    HeldKeyWatch& operator=(const HeldKeyWatch&) = delete;

    // Any thread; counted, so a run and a script can arm it at once.
    void arm();
    void disarm();

    // Any thread: the tool itself is pressing the key (a run's [ESC]); see HoldRule.
    void ownPress();

private:
    void watch();

    platform::Desktop& desktop_;
    const uint8_t key_;
    HoldRule rule_;
    const std::chrono::milliseconds poll_;
    const std::function<void()> onHeld_;

    std::mutex mutex_;
    std::condition_variable cv_;
    int armed_ = 0;
    bool quit_ = false;
    WatchClock::time_point ownPress_{};
    std::thread thread_;
};

}  // namespace padex::ops
