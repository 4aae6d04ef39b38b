// The operation runner on the fake desktop, through the real window and its log:
// (a) from the pin request of reply 0x24 (RunPinOperations) to the first desktop action;
// (b) how far a 100 ms delay's real pause lies from 100 ms, seen at the desktop (the log
// lines around the pause included), and the interruptible sleep alone.
// Each repetition is one measurement; the median aggregate is the figure.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <memory>

#include "app/ActivityLog.h"
#include "app/Unit1.h"
#include "base/Gbk.h"
#include "ops/Runner.h"
#include "platform/fake/FakeDesktop.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Rig {
    QTemporaryDir dir;
    padex::platform::FakeDesktop desktop;
    std::unique_ptr<padex::app::TForm1> form;

    Rig() {
        padex::app::Form1Services s;
        s.exeDir = dir.path() + "/";
        s.desktop = &desktop;
        s.messageBox = [](const QString&, const QString&) {};
        form = std::make_unique<padex::app::TForm1>(s);
    }
    void writePinFile(int pin, const char* utf8) {
        QFile f(dir.path() + "/" + QString::number(pin) + ".txt");
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::fromStdString(padex::Utf8ToGbk(utf8)));
    }
    // Serves the log hand-overs until the desktop has seen n calls.
    void spinUntilCalls(size_t n) {
        while (desktop.callCount() < n) QCoreApplication::processEvents();
    }
    void spinUntilIdle() {
        while (padex::ops::OperationRun::LiveCount() > 0) QCoreApplication::processEvents();
    }
};

// Made at first use, destroyed before the application object.
std::unique_ptr<Rig> gRig;
Rig& TheRig() {
    if (!gRig) gRig = std::make_unique<Rig>();
    return *gRig;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_PinRequestToFirstAction(benchmark::State& state) {
    Rig& rig = TheRig();
    rig.writePinFile(3, "运行程序 |notepad|0\r\n");
    for (auto _ : state) {
        rig.form->Memo1DblClick();
        rig.desktop.clear();
        const auto start = Clock::now();
        rig.form->RunPinOperations(3);
        rig.spinUntilCalls(1);
        state.SetIterationTime(Seconds(rig.desktop.calls().front().at - start));
        state.PauseTiming();
        rig.spinUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PinRequestToFirstAction)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(200)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void BM_DelayErrorAt100ms(benchmark::State& state) {
    Rig& rig = TheRig();
    rig.writePinFile(4, "运行程序 |first|0.1\r\n运行程序 |second|0\r\n");
    for (auto _ : state) {
        rig.form->Memo1DblClick();
        rig.desktop.clear();
        rig.form->RunPinOperations(4);
        rig.spinUntilCalls(2);
        const auto calls = rig.desktop.calls();
        const double pause = Seconds(calls[1].at - calls[0].at);
        state.SetIterationTime(std::abs(pause - 0.1));
        state.PauseTiming();
        rig.spinUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DelayErrorAt100ms)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(30)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void BM_SleepErrorAt100ms(benchmark::State& state) {
    padex::ops::StopSignal stop;
    for (auto _ : state) {
        const auto start = Clock::now();
        stop.sleepFor(100);
        state.SetIterationTime(std::abs(Seconds(Clock::now() - start) - 0.1));
    }
}
BENCHMARK(BM_SleepErrorAt100ms)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(30)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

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
