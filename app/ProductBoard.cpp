/*
 * Supplies board controllers from the system's device layer: one factory returns a bare
 * controller, the other a WindowBoards that creates and owns its own, so the two never share one.
 */
#include "app/ExecutableBoard.h"
#include "device/SystemController.h"

namespace padex::app {

namespace {

class SystemBoards : public WindowBoards {
public:
    device::HidController& controller() override { return *controller_; }

private:
    std::unique_ptr<device::HidController> controller_ = device::CreateSystemController();
};

}  // namespace

std::unique_ptr<device::HidController> CreateBoardController() {
    return device::CreateSystemController();
}

std::unique_ptr<WindowBoards> CreateWindowBoards() { return std::make_unique<SystemBoards>(); }

}  // namespace padex::app
