#pragma once
#include "base/Translate.h"
#include "platform/Desktop.h"
#include "platform/Outcomes.h"

namespace padex::platform {

// The desktop where no display can be reached: programs still start (that needs no
// display), nothing is pressed or clicked, and no character has a key. An inert one starts
// nothing either, for runs that must not touch the system.
class NullDesktop final : public Desktop {
public:
    explicit NullDesktop(bool startsPrograms = true) : startsPrograms_(startsPrograms) {}

    Outcome startProgram(const std::string& commandLine) override {
        if (!startsPrograms_) return NotPerformed(Tr("NullDesktop", "不启动程序"));
        return StartProgramOutcome(commandLine);
    }
    int16_t vkKeyScan(uint8_t) override { return -1; }
    Outcome keyDown(uint8_t) override { return none(); }
    Outcome keyUp(uint8_t) override { return none(); }
    Outcome setCursorPos(int, int) override { return none(); }
    Outcome leftButtonDown() override { return none(); }
    Outcome leftButtonUp() override { return none(); }
    bool injectsInput() const override { return false; }
    bool keyIsDown(uint8_t) override { return false; }

private:
    static Outcome none() { return NotPerformed(Tr("NullDesktop", "没有可用的桌面")); }
    bool startsPrograms_;
};

}  // namespace padex::platform
