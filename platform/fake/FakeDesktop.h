#pragma once
// A desktop that performs nothing and records every action in order, for tests and
// benchmarks of the runner. Thread-safe: several runs may act on it at once.
#include <array>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Desktop.h"

namespace padex::platform {

struct DesktopCall {
    enum class Kind { StartProgram, KeyDown, KeyUp, SetCursorPos, LeftDown, LeftUp };
    Kind kind = Kind::StartProgram;
    std::string commandLine;                   // StartProgram
    int virtualKey = 0;                        // KeyDown, KeyUp
    int x = 0, y = 0;                          // SetCursorPos
    std::chrono::steady_clock::time_point at;  // when the call came; not compared

    // "startProgram(notepad)", "keyDown(65)", "keyUp(65)", "setCursorPos(1,2)", "leftDown",
    // "leftUp": one readable text per call for test expectations.
    std::string text() const;
};

class FakeDesktop : public Desktop {
public:
    FakeDesktop();

    // Every call is recorded, performed or not.
    Outcome startProgram(const std::string& commandLine) override;
    int16_t vkKeyScan(uint8_t character) override;
    Outcome keyDown(uint8_t virtualKey) override;
    Outcome keyUp(uint8_t virtualKey) override;
    Outcome setCursorPos(int x, int y) override;
    Outcome leftButtonDown() override;
    Outcome leftButtonUp() override;
    // The position of the last setCursorPos; false before the first.
    bool cursorPos(int& x, int& y) override;
    // A query, not an action: not recorded. Answers what setKeyDown left.
    bool keyIsDown(uint8_t virtualKey) override;

    // The answer of vkKeyScan; by default the US layout's (UsVkKeyScan).
    void setVkKeyScan(std::function<int16_t(uint8_t)> answer);
    void setStartResult(bool started);
    // What calls of this kind answer from now on (performed by default). A refused move
    // leaves the cursor where it was.
    void setOutcome(DesktopCall::Kind kind, Outcome outcome);
    // The state keyIsDown reports for the key (the owner holding it, say).
    void setKeyDown(uint8_t virtualKey, bool down);
    // Called on the acting thread after each call is recorded (not under the lock).
    void setOnCall(std::function<void(const DesktopCall&)> onCall);

    std::vector<DesktopCall> calls() const;
    std::vector<std::string> callTexts() const;
    size_t callCount() const;
    void clear();
    // Waits until at least n calls are recorded; false after the timeout.
    bool waitForCalls(size_t n, std::chrono::milliseconds timeout) const;

    // What Windows answers for the byte on a US keyboard layout.
    static int16_t UsVkKeyScan(uint8_t character);

private:
    Outcome record(DesktopCall call);

    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::vector<DesktopCall> calls_;
    std::function<int16_t(uint8_t)> vkKeyScan_;
    std::function<void(const DesktopCall&)> onCall_;
    std::array<Outcome, 6> outcomes_{};  // by DesktopCall::Kind
    bool cursorKnown_ = false;
    int cursorX_ = 0, cursorY_ = 0;
    std::bitset<256> keysDown_;
};

}  // namespace padex::platform
