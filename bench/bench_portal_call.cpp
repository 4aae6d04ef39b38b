// Keys through the remote-desktop portal backend, from the worker's call to the key's arrival
// at a native Wayland window: run inside a headless rig of tests/e2e/demo_wayland_e2e.sh
// (mode bench-call), next to its probe window, which stamps each key with the wall clock as
// it arrives (PROBE_TIMES). The call is stamped with the same clock just before it is made.
//   bench_portal_call <keys>   the first key of the process (it opens the portal session),
//                              then <keys> more once the session is open, one at a time
// Prints "first_call_us N" and one "call_us N" per later key. PROBE_OUT names the probe's
// output file.
#include <QCoreApplication>
#include <QMetaObject>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/portal/PortalDesktop.h"

namespace {

long long NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The arrival stamps of the probe's "key X x" lines, in order.
std::vector<long long> Arrivals(const char* path) {
    std::vector<long long> stamps;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("key X x @", 0) != 0) continue;
        stamps.push_back(std::atoll(line.c_str() + 9));
    }
    return stamps;
}

// The arrival of the key after the first `seen`, waited for up to two seconds.
std::optional<long long> NextArrival(const char* path, size_t seen) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        const std::vector<long long> stamps = Arrivals(path);
        if (stamps.size() > seen) return stamps[seen];
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const char* probe = std::getenv("PROBE_OUT");
    if (!probe) {
        std::fprintf(stderr, "PROBE_OUT names the probe's output\n");
        return 2;
    }
    const int keys = argc > 1 ? std::atoi(argv[1]) : 50;
    const std::unique_ptr<padex::platform::Desktop> desktop =
        padex::platform::portal::CreatePortalDesktop(nullptr);
    int status = 0;
    // The portal backend's calls come from a worker, as a run's do; the main thread turns
    // the event loop meanwhile.
    std::thread worker([&] {
        for (int i = 0; i <= keys && status == 0; ++i) {
            const size_t seen = Arrivals(probe).size();
            const long long called = NowUs();
            desktop->keyDown('X');
            desktop->keyUp('X');
            const std::optional<long long> arrived = NextArrival(probe, seen);
            if (!arrived) {
                std::fprintf(stderr, "key %d did not arrive\n", i);
                status = 1;
                break;
            }
            std::printf("%s %lld\n", i == 0 ? "first_call_us" : "call_us", *arrived - called);
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    worker.join();
    return status;
}
