#pragma once
// The boards of this executable, defined once in each: the system's boards in padex-config
// (ProductBoard.cpp), the simulated board with its control stream and log mirror in the demo
// build (DemoBoard.cpp).
#include <QString>
#include <functional>
#include <memory>

#include "device/HidController.h"

namespace padex::app {

class TForm1;

// A controller of its own, for a setup command run without a window.
std::unique_ptr<device::HidController> CreateBoardController();

// The window's boards, from before the window is made until after it is gone.
class WindowBoards {
public:
    virtual ~WindowBoards() = default;
    virtual device::HidController& controller() = 0;
    // Every log line, whole and in order; empty for none. Asked before the window is made.
    virtual std::function<void(const QString&)> logMirror() { return {}; }
    // The window, once made.
    virtual void setWindow(TForm1* form) { (void)form; }
};
std::unique_ptr<WindowBoards> CreateWindowBoards();

}  // namespace padex::app
