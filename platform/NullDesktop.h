#pragma once
#include "platform/Desktop.h"
#include "platform/StartProgram.h"

namespace padex::platform {

// The desktop where no display can be reached: programs still start (that needs no
// display), nothing is pressed or clicked, and no character has a key. An inert one starts
// nothing either, for runs that must not touch the system.
class NullDesktop final : public Desktop {
public:
    explicit NullDesktop(bool startsPrograms = true) : startsPrograms_(startsPrograms) {}

    bool startProgram(const std::string& commandLine) override {
        return startsPrograms_ && StartProgramDetached(commandLine);
    }
    int16_t vkKeyScan(uint8_t) override { return -1; }
    void keyDown(uint8_t) override {}
    void keyUp(uint8_t) override {}
    void setCursorPos(int, int) override {}
    void leftButtonDown() override {}
    void leftButtonUp() override {}
    bool injectsInput() const override { return false; }
    bool keyIsDown(uint8_t) override { return false; }

private:
    bool startsPrograms_;
};

}  // namespace padex::platform
