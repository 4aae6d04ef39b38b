#pragma once
#include "platform/Desktop.h"

namespace padex::platform {

// The desktop where none can be reached: nothing is started, pressed or clicked, and no
// character has a key. Runs still log their lines.
class NullDesktop final : public Desktop {
public:
    bool startProgram(const std::string&) override { return false; }
    int16_t vkKeyScan(uint8_t) override { return -1; }
    void keyDown(uint8_t) override {}
    void keyUp(uint8_t) override {}
    void setCursorPos(int, int) override {}
    void leftButtonDown() override {}
    void leftButtonUp() override {}
    bool keyIsDown(uint8_t) override { return false; }
};

}  // namespace padex::platform
