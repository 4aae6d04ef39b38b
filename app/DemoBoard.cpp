/*
 * Supplies simulated controllers in place of real hardware: a window gets one joined to the hooks
 * that drive and observe it, a setup command a bare one.
 */
#include "app/DemoHooks.h"
#include "app/ExecutableBoard.h"
#include "device/SimulatedController.h"

namespace padex::app {

namespace {

class DemoBoards : public WindowBoards {
public:
    device::HidController& controller() override { return board_; }
    std::function<void(const QString&)> logMirror() override { return hooks_.logMirror(); }
    void setWindow(TForm1* form) override { hooks_.setWindow(form); }

private:
    device::SimulatedController board_;
    // Their destructor joins the control thread and resets the board's observer, so the board must
    // still exist.
    DemoHooks hooks_{board_};  // after the board: it ends first
};

}  // namespace

std::unique_ptr<device::HidController> CreateBoardController() {
    return std::make_unique<device::SimulatedController>();
}

std::unique_ptr<WindowBoards> CreateWindowBoards() { return std::make_unique<DemoBoards>(); }

}  // namespace padex::app
