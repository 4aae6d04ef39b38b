#pragma once
// The Windows desktop: the system's own calls, virtual keys as they are.
#include "platform/Desktop.h"

namespace padex::platform::win32 {

class Win32Desktop final : public Desktop {
public:
    bool startProgram(const std::string& commandLine) override;
    int16_t vkKeyScan(uint8_t character) override;
    void keyDown(uint8_t virtualKey) override;
    void keyUp(uint8_t virtualKey) override;
    void setCursorPos(int x, int y) override;
    void leftButtonDown() override;
    void leftButtonUp() override;
    bool cursorPos(int& x, int& y) override;
    bool keyIsDown(uint8_t virtualKey) override;
};

}  // namespace padex::platform::win32
