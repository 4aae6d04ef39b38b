#pragma once
// The Windows desktop: the system's own calls, virtual keys as they are.
#include "platform/Desktop.h"

namespace padex::platform::win32 {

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
