/*
 * Sends no input anywhere: each action becomes a DesktopCall that record() stamps, logs and
 * answers with the outcome set for its kind. Queries such as vkKeyScan, cursorPos and keyIsDown
 * read stored state and leave the log alone. One mutex guards all of that state, and the two
 * callbacks are copied out under it and run after it is released, so they may call back into this
 * object.
 */
#include "platform/fake/FakeDesktop.h"

namespace padex::platform {

namespace {

// What VkKeyScanA answers on a US layout for every byte 0 to 255 (-1: no key).
constexpr int16_t kUsVkKeyScan[256] = {
    818, 577, 578, 3,   580, 581, 582, 583, 8,   9,   525, 587, 588, 13,  590, 591, 592, 593, 594,
    595, 596, 597, 598, 599, 600, 601, 602, 27,  732, 733, 822, 957, 32,  305, 478, 307, 308, 309,
    311, 222, 313, 304, 312, 443, 188, 189, 190, 191, 48,  49,  50,  51,  52,  53,  54,  55,  56,
    57,  442, 186, 444, 187, 446, 447, 306, 321, 322, 323, 324, 325, 326, 327, 328, 329, 330, 331,
    332, 333, 334, 335, 336, 337, 338, 339, 340, 341, 342, 343, 344, 345, 346, 219, 220, 221, 310,
    445, 192, 65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,  81,
    82,  83,  84,  85,  86,  87,  88,  89,  90,  475, 476, 477, 448, 520, -1,  -1,  -1,  -1,  -1,
    -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,
    -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,
    -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,
    -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,
    -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,
    -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,
    -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,
};

}  // namespace

std::string DesktopCall::text() const {
    switch (kind) {
        case Kind::StartProgram:
            return "startProgram(" + commandLine + ")";
        case Kind::KeyDown:
            return "keyDown(" + std::to_string(virtualKey) + ")";
        case Kind::KeyUp:
            return "keyUp(" + std::to_string(virtualKey) + ")";
        case Kind::SetCursorPos:
            return "setCursorPos(" + std::to_string(x) + "," + std::to_string(y) + ")";
        case Kind::LeftDown:
            return "leftDown";
        case Kind::LeftUp:
            return "leftUp";
    }
    // The switch has no default, so a compiler can warn when a new kind is left out; this covers a
    // value outside the enum.
    return {};
}

FakeDesktop::FakeDesktop() : vkKeyScan_(&FakeDesktop::UsVkKeyScan) {}

// A uint8_t index cannot leave the 256 entries. 'a' (97) gives 65; 'A' (65) gives 321, which is
// 256 + 65: shift in the high byte, the same key in the low one.
int16_t FakeDesktop::UsVkKeyScan(uint8_t character) { return kUsVkKeyScan[character]; }

Outcome FakeDesktop::startProgram(const std::string& commandLine) {
    DesktopCall c;
    c.kind = DesktopCall::Kind::StartProgram;
    c.commandLine = commandLine;
    return record(std::move(c));
}

int16_t FakeDesktop::vkKeyScan(uint8_t character) {
    std::function<int16_t(uint8_t)> answer;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the answer runs unlocked: one that called setVkKeyScan would otherwise
        // deadlock on the mutex.
        answer = vkKeyScan_;
    }
    // An empty function set by setVkKeyScan means no key for any byte, instead of a
    // std::bad_function_call.
    return answer ? answer(character) : int16_t(-1);
}

Outcome FakeDesktop::keyDown(uint8_t virtualKey) {
    DesktopCall c;
    c.kind = DesktopCall::Kind::KeyDown;
    c.virtualKey = virtualKey;
    return record(std::move(c));
}

Outcome FakeDesktop::keyUp(uint8_t virtualKey) {
    DesktopCall c;
    c.kind = DesktopCall::Kind::KeyUp;
    c.virtualKey = virtualKey;
    return record(std::move(c));
}

Outcome FakeDesktop::setCursorPos(int x, int y) {
    DesktopCall c;
    c.kind = DesktopCall::Kind::SetCursorPos;
    c.x = x;
    c.y = y;
    Outcome outcome = record(std::move(c));
    // The position changes only after a performed move, and after record() has returned, since
    // that locks the same mutex. An observer reading cursorPos during the call therefore still
    // sees the previous place.
    if (outcome) {
        std::lock_guard lock(mutex_);
        cursorKnown_ = true;
        cursorX_ = x;
        cursorY_ = y;
    }
    return outcome;
}

bool FakeDesktop::cursorPos(int& x, int& y) {
    std::lock_guard lock(mutex_);
    // x and y stay untouched here.
    if (!cursorKnown_) return false;
    x = cursorX_;
    y = cursorY_;
    return true;
}

Outcome FakeDesktop::leftButtonDown() {
    DesktopCall c;
    c.kind = DesktopCall::Kind::LeftDown;
    return record(std::move(c));
}

Outcome FakeDesktop::leftButtonUp() {
    DesktopCall c;
    c.kind = DesktopCall::Kind::LeftUp;
    return record(std::move(c));
}

bool FakeDesktop::keyIsDown(uint8_t virtualKey) {
    std::lock_guard lock(mutex_);
    return keysDown_.test(virtualKey);
}

void FakeDesktop::setKeyDown(uint8_t virtualKey, bool down) {
    std::lock_guard lock(mutex_);
    // Only this sets the bits: keyDown and keyUp are logged but do not change what keyIsDown
    // reports.
    keysDown_.set(virtualKey, down);
}

void FakeDesktop::setVkKeyScan(std::function<int16_t(uint8_t)> answer) {
    std::lock_guard lock(mutex_);
    vkKeyScan_ = std::move(answer);
}

void FakeDesktop::setStartResult(bool started) {
    setOutcome(DesktopCall::Kind::StartProgram,
               started ? Performed() : NotPerformed("the program would not start"));
}

void FakeDesktop::setOutcome(DesktopCall::Kind kind, Outcome outcome) {
    std::lock_guard lock(mutex_);
    // The kind's enum value is the index into six slots, so a new kind needs a larger array.
    outcomes_[size_t(kind)] = std::move(outcome);
}

void FakeDesktop::setOnCall(std::function<void(const DesktopCall&)> onCall) {
    std::lock_guard lock(mutex_);
    onCall_ = std::move(onCall);
}

std::vector<DesktopCall> FakeDesktop::calls() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can walk it while other threads go on acting.
    return calls_;
}

std::vector<std::string> FakeDesktop::callTexts() const {
    std::vector<std::string> out;
    // Works on the copy from calls(), which takes the lock itself; locking here as well would
    // deadlock.
    for (const DesktopCall& c : calls()) out.push_back(c.text());
    return out;
}

size_t FakeDesktop::callCount() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
}

void FakeDesktop::clear() {
    std::lock_guard lock(mutex_);
    // Empties the log only; cursor, outcomes, key states and callbacks stay as they were.
    calls_.clear();
}

bool FakeDesktop::waitForCalls(size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // n is the total since the last clear(), not a number of further calls: with 3 logged, waiting
    // for one more takes n = 4. The condition is tested before sleeping, so a count already
    // reached returns at once.
    return cv_.wait_for(lock, timeout, [&] { return calls_.size() >= n; });
}

Outcome FakeDesktop::record(DesktopCall call) {
    call.at = std::chrono::steady_clock::now();
    std::function<void(const DesktopCall&)> onCall;
    Outcome outcome;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        onCall = onCall_;
        // Read before the observer runs, so a setOutcome made from it takes effect with the next
        // call, not this one.
        outcome = outcomes_[size_t(call.kind)];
        // A waiter may wake before the observer below has run for this call.
        cv_.notify_all();
    }
    if (onCall) onCall(call);
    return outcome;
}

}  // namespace padex::platform
