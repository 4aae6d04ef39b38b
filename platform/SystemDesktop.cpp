#include "platform/Desktop.h"
#include "platform/StartProgram.h"

#ifdef _WIN32
#include "platform/win32/Win32Desktop.h"
#else
#include "platform/x11/X11Desktop.h"
#endif

namespace padex::platform {
namespace {

// Used when no display can be reached: keys and clicks go nowhere and no character has a
// key. Starting a program needs no display, so that still works.
class NullDesktop final : public Desktop {
public:
    bool startProgram(const std::string& commandLine) override {
        return StartProgramDetached(commandLine);
    }
    int16_t vkKeyScan(uint8_t) override { return -1; }
    void keyDown(uint8_t) override {}
    void keyUp(uint8_t) override {}
    void setCursorPos(int, int) override {}
    void leftButtonDown() override {}
    void leftButtonUp() override {}
};

}  // namespace

SystemDesktop CreateSystemDesktop() {
#ifdef _WIN32
    return {std::make_unique<win32::Win32Desktop>(), {}};
#else
    SystemDesktop opened = x11::OpenX11Desktop();
    if (!opened.desktop) opened.desktop = std::make_unique<NullDesktop>();
    return opened;
#endif
}

}  // namespace padex::platform
