#pragma once
// Runs the GUI thread's event loop until done() holds, so that workers' hand-overs get
// served; false when `seconds` pass first.
#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <thread>

namespace padex::test {

inline bool SpinUntil(const std::function<bool()>& done, int seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace padex::test
