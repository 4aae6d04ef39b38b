#pragma once
// Desktop services the operation runner uses. Keys are Windows virtual-key codes on every
// system, so log lines read the same everywhere; each backend maps them to its own keys.
// All calls may come from any runner thread, several at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace padex {
// base/ActivityLogSink.h; this header stays free of Qt for the Windows core build.
class ActivityLogSink;
}

namespace padex::platform {

// Whether a desktop action was performed; when it was not, why (UTF-8, for a log line), so
// that a run never claims a key or a click that did not happen.
struct Outcome {
    bool performed = true;
    std::string reason;  // empty when performed
    explicit operator bool() const { return performed; }
};
inline Outcome Performed() { return {}; }
inline Outcome NotPerformed(std::string reason) { return {false, std::move(reason)}; }

class Desktop {
public:
    virtual ~Desktop() = default;

    // Starts a program from a command line (GBK bytes), split into program and arguments,
    // no shell.
    virtual Outcome startProgram(const std::string& commandLine) = 0;

    // The key that types the character on the current layout: virtual-key code in the low
    // byte, shift state in the high byte (1 Shift, 2 Ctrl, 4 Alt); -1 when no key types it.
    virtual int16_t vkKeyScan(uint8_t character) = 0;

    // Each says whether the event reached the desktop. A move to a point no screen shows is
    // not performed: the pointer stays where it was.
    virtual Outcome keyDown(uint8_t virtualKey) = 0;
    virtual Outcome keyUp(uint8_t virtualKey) = 0;
    virtual Outcome setCursorPos(int x, int y) = 0;
    virtual Outcome leftButtonDown() = 0;
    virtual Outcome leftButtonUp() = 0;

    // Where the pointer stands, in the pixels setCursorPos takes; false where unknown.
    virtual bool cursorPos(int& x, int& y) {
        (void)x;
        (void)y;
        return false;
    }
    // Whether keys, the cursor and clicks reach the desktop. One that cannot inject them
    // still starts programs; a run then says its keys and clicks were not performed.
    virtual bool injectsInput() const { return true; }
    // Whether the key is held down now, as the keyboard reports it (the owner's Esc abort
    // reads it while the GUI thread may be busy). Any thread.
    virtual bool keyIsDown(uint8_t virtualKey) = 0;
};

// The desktop of this system, chosen by the session: the remote-desktop portal on Wayland,
// X11 where a display can be opened. When none works, desktop only starts programs and problem says
// why, for one log line. later takes the lines a backend has later (a device the owner
// refused), from any thread; it must outlive the desktop.
struct SystemDesktop {
    std::unique_ptr<Desktop> desktop;
    std::string problem;       // empty when the desktop works
    std::string backend = {};  // the log line naming the backend; empty for none
    std::string notice = {};   // a limit of this session the user should know, for one log line
};
SystemDesktop CreateSystemDesktop(ActivityLogSink* later = nullptr);

}  // namespace padex::platform
