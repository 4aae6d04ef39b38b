#pragma once
// The demo build's side doors, read from the environment (the product reads none):
//   PADEX_DEMO_TRAFFIC=<file>  every output report the simulated board receives, one line of
//                              upper-case hex bytes, report ID first
//   PADEX_LOG_MIRROR=<file>    every activity-log line as shown, UTF-8, one per line
//   PADEX_DEMO_CONTROL=<path>  a FIFO or file of commands, read as lines arrive:
//                              "reply <hex bytes>", "press <n>", "unplug", "plug"
#include <QString>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace padex::device {
class SimulatedController;
}

namespace padex::app {

class DemoHooks {
public:
    explicit DemoHooks(device::SimulatedController& board);
    ~DemoHooks();
    DemoHooks(const DemoHooks&) = delete;
    DemoHooks& operator=(const DemoHooks&) = delete;

    // Empty when PADEX_LOG_MIRROR is not set.
    std::function<void(const QString&)> logMirror();

    // Carries out one control line on the GUI thread; exposed for tests.
    static void Execute(device::SimulatedController& board, const std::string& line);

private:
    void ReadControl(std::string path);

    device::SimulatedController& board_;
    std::FILE* traffic_ = nullptr;
    std::FILE* mirror_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread control_;
};

}  // namespace padex::app
