// The demo build's control FIFO under one very long line: the time from the first byte of
// the line written into the FIFO to the command after it ("unplug") having reached the
// simulated board, through the real reader thread, its line cutting and the queued call on
// the GUI thread. Each iteration also times the command alone (the pair's baseline).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/DemoHooks.h"
#include "device/SimulatedController.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double P95(const std::vector<double>& v) {
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    return s.empty() ? 0 : s[std::min(s.size() - 1, size_t(0.95 * double(s.size())))];
}

struct Rig {
    QTemporaryDir dir;
    std::string fifo = dir.filePath("control").toStdString();
    padex::device::SimulatedController board{nullptr, 1};
    std::unique_ptr<padex::app::DemoHooks> hooks;
    int writer = -1;

    Rig() {
        ::mkfifo(fifo.c_str(), 0600);
        ::setenv("PADEX_DEMO_CONTROL", fifo.c_str(), 1);
        hooks = std::make_unique<padex::app::DemoHooks>(board);
        writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // once the reader has it open
    }
    ~Rig() {
        hooks.reset();
        ::close(writer);
    }

    // Writes the text from a thread of its own (the FIFO fills and blocks the writer) and
    // returns the time until the board has been unplugged by the line that ends it.
    double send(const std::string& text) {
        const auto start = Clock::now();
        std::thread w([&] {
            for (size_t at = 0; at < text.size();) {
                const ssize_t n = ::write(writer, text.data() + at, text.size() - at);
                if (n <= 0) return;
                at += size_t(n);
            }
        });
        while (board.plugged()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double s = Seconds(Clock::now() - start);
        w.join();
        board.plug();
        QCoreApplication::processEvents();
        return s;
    }
};

std::unique_ptr<Rig> gRig;

void BM_LongLineThenCommand(benchmark::State& state) {
    if (!gRig) gRig = std::make_unique<Rig>();
    const std::string text = std::string(size_t(state.range(0)), 'f') + "\nunplug\n";
    double baseline = 0;
    for (auto _ : state) {
        state.SetIterationTime(gRig->send(text));
        state.PauseTiming();
        baseline = gRig->send("unplug\n");
        state.ResumeTiming();
    }
    state.counters["baseline_ms"] = baseline * 1e3;
}
BENCHMARK(BM_LongLineThenCommand)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Arg(64 << 20)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ComputeStatistics("p95", P95)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    gRig.reset();
    benchmark::Shutdown();
    return 0;
}
