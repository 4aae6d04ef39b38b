#pragma once
// The Windows desktop: the system's own calls, virtual keys as they are; characters looked up
// on the keyboard layout of the window that has the focus, which the keys reach.
#include "platform/Desktop.h"

namespace padex::platform::win32 {

// One key event as SendInput takes it: the virtual key with its scan code (programs that read
// scan codes, games and remote sessions, see the key too) and the extended-key flag for the
// keys of the extended set (arrows, Home, End, Page Up and Down, Insert, Delete, Num Lock,
// the right-hand Ctrl and Alt), which otherwise arrive as their keypad twins.
struct KeyEvent {
    uint16_t virtualKey = 0;
    uint16_t scanCode = 0;
    uint32_t flags = 0;  // KEYEVENTF_*
};
KeyEvent KeyEventFor(uint8_t virtualKey, bool up);

class Win32Desktop final : public Desktop {
public:
    Outcome startProgram(const std::string& commandLine) override;
    int16_t vkKeyScan(uint8_t character) override;
    Outcome keyDown(uint8_t virtualKey) override;
    Outcome keyUp(uint8_t virtualKey) override;
    Outcome setCursorPos(int x, int y) override;
    Outcome leftButtonDown() override;
    Outcome leftButtonUp() override;
    bool cursorPos(int& x, int& y) override;
    bool keyIsDown(uint8_t virtualKey) override;
};

}  // namespace padex::platform::win32
