#pragma once
// `padex-config --list | --show | --export | --apply | --set ...`: the setup commands, headless.
// While an instance runs, they go through it (it holds the board its window shows);
// otherwise this process opens the boards itself.
#include <functional>
#include <memory>
#include <optional>

namespace padex::device {
class HidController;
}

namespace padex::app {

using MakeController = std::function<std::unique_ptr<device::HidController>()>;

// The exit status once a setup command has run, none when the arguments hold none.
// nameApplication names the application object it makes (the record's folder, the socket).
std::optional<int> RunSetupCommandLine(int argc, char** argv,
                                       const std::function<void()>& nameApplication,
                                       const MakeController& makeController);

}  // namespace padex::app
