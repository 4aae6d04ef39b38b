// The owner's abort key: the hold rule on made-up poll times, and the watch reading the key
// through the fake desktop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ops/HeldKeyWatch.h"
#include "platform/fake/FakeDesktop.h"

using namespace padex::ops;
using namespace std::chrono_literals;

namespace {

struct Poll {
    int atMs;
    bool down;
    int ownPressMs;  // the tool's last own press of the key; -1: none yet
    bool fires;
};

}  // namespace

// Times are passed in, so no case has to wait. A hold fires at 500 ms, not at 480, and an own
// press of the tool restarts the count. In the last case the press at 290 is first seen by the
// poll at 300: 790 is still too early, and 800 fires.
TEST(HoldRule, FiresOncePerHoldAndNeverForTheToolsOwnPresses) {
    const struct {
        const char* name;
        std::vector<Poll> polls;
    } cases[] = {
        {"held half a second",
         {{0, true, -1, false}, {480, true, -1, false}, {500, true, -1, true}}},
        {"once per hold", {{0, true, -1, false}, {500, true, -1, true}, {900, true, -1, false}}},
        {"a release starts over",
         {{0, true, -1, false},
          {400, false, -1, false},
          {420, true, -1, false},
          {900, true, -1, false},
          {920, true, -1, true}}},
        {"released and held again fires again",
         {{0, true, -1, false},
          {500, true, -1, true},
          {520, false, -1, false},
          {540, true, -1, false},
          {1040, true, -1, true}}},
        // Key-down after key-down of a run's [ESC] lines: the short up gaps fall between polls.
        {"the tool's own presses in a row",
         {{0, true, 0, false},
          {300, true, 290, false},
          {600, true, 590, false},
          {900, true, 890, false},
          {1200, true, 1190, false}}},
        {"held on after the tool's last press",
         {{0, true, 0, false},
          {300, true, 290, false},
          {790, true, 290, false},
          {800, true, 290, true}}},
    };
    const WatchClock::time_point t0 = WatchClock::now();
    for (const auto& c : cases) {
        // The rule remembers the hold between polls, so each case needs a fresh one and its polls
        // must stay in time order.
        HoldRule rule(kAbortHold);
        for (const Poll& p : c.polls) {
            // A default time point stands for "no own press yet". It can't be t0 + 0 ms, which is
            // a real press in two of the cases.
            const auto own = p.ownPressMs < 0 ? WatchClock::time_point{}
                                              : t0 + std::chrono::milliseconds(p.ownPressMs);
            EXPECT_EQ(rule.poll(p.down, t0 + std::chrono::milliseconds(p.atMs), own), p.fires)
                << c.name << " at " << p.atMs << " ms";
        }
    }
}

TEST(HeldKeyWatch, ReadsTheKeyThroughTheDesktopOnItsOwnThread) {
    padex::platform::FakeDesktop desktop;
    // Declared before the watch, and so destroyed after it, because the callback refers to both
    // atomics.
    std::atomic<int> fired{0};
    std::atomic<std::thread::id> firedOn{};
    HeldKeyWatch watch(
        desktop, kAbortKey, 30ms,
        [&] {
            // Stored before the count goes up, so the waiting loop can't end with the id still
            // unset. A default id would also differ from this thread's and let the check pass for
            // nothing.
            firedOn = std::this_thread::get_id();
            ++fired;
        },
        1ms);
    desktop.setKeyDown(kAbortKey, true);
    watch.arm();
    while (fired == 0) std::this_thread::sleep_for(1ms);
    EXPECT_NE(firedOn.load(), std::this_thread::get_id());
}
