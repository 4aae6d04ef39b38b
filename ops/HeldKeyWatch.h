#pragma once
// The owner's abort: a key held down for a while (Esc for half a second) stops what the tool
// is doing. The key state is read through the desktop on a thread of its own, so the abort
// works while the GUI thread is busy inside a script or a run types into the wrong window.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/Desktop.h"

namespace padex::ops {

inline constexpr uint8_t kAbortKey = 0x1B;  // Esc
inline constexpr std::chrono::milliseconds kAbortHold{500};

class HeldKeyWatch {
public:
    using Clock = std::chrono::steady_clock;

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

    // Any thread: the tool itself is pressing the key (a run's [ESC]). The hold counts only
    // from after such a press, so the tool's own short presses never add up to an abort.
    void ownPress();

private:
    void watch();

    platform::Desktop& desktop_;
    const uint8_t key_;
    const std::chrono::milliseconds hold_, poll_;
    const std::function<void()> onHeld_;

    std::mutex mutex_;
    std::condition_variable cv_;
    int armed_ = 0;
    bool quit_ = false;
    Clock::time_point ownPress_{};
    std::thread thread_;
};

}  // namespace padex::ops
