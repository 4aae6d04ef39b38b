// The reply path end to end: the simulated board's reader thread hands each input report to
// the GUI thread, which decodes it, traces it (product mode) and appends to the log. Measured
// per reply with the log already holding 10^3, 10^5 and 10^6 appended lines.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "app/ActivityLog.h"
#include "app/Unit1.h"
#include "device/SimulatedController.h"

namespace {

struct Rig {
    QTemporaryDir dir;
    padex::device::SimulatedController board;
    std::unique_ptr<padex::app::TForm1> form;

    Rig() {
        QFile marker(dir.path() + "/.key");  // product mode: every report traced
        marker.open(QIODevice::WriteOnly);
        padex::app::Form1Services s;
        s.hid = &board;
        s.exeDir = dir.path() + "/";
        s.messageBox = [](const QString&, const QString&) {};
        form = std::make_unique<padex::app::TForm1>(s);
        while (form->DevListBox->count() == 0) QCoreApplication::processEvents();
    }
};

std::unique_ptr<Rig> g_rig;  // made after the application object, gone before it

Rig& TheRig() {
    if (!g_rig) g_rig = std::make_unique<Rig>();
    return *g_rig;
}

void BM_ReplyPath(benchmark::State& state) {
    Rig& rig = TheRig();
    auto& log = rig.form->activityLog();
    const qint64 fill = state.range(0);
    rig.form->Memo1DblClick();
    for (qint64 i = 0; i < fill; ++i) rig.form->Log(QStringLiteral("filler line %1").arg(i));
    const_cast<padex::app::ActivityLog&>(log).flush();

    // Reply 0x10, the board's confirmation: a trace line and "设置成功" each.
    std::vector<uint8_t> reply(65, 0);
    reply[1] = 0x10;
    constexpr int kBatch = 1000;
    for (auto _ : state) {
        const qint64 target = log.totalAppended() + 2 * kBatch;
        for (int i = 0; i < kBatch; ++i) rig.board.send(reply);
        while (log.totalAppended() < target) QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["log_lines"] = double(log.lines().size());
}

// Appending alone, at the given fill; after the largest run the process's peak memory shows
// what a million lines cost.
void BM_LogAppend(benchmark::State& state) {
    Rig& rig = TheRig();
    rig.form->Memo1DblClick();
    const qint64 fill = state.range(0);
    for (qint64 i = 0; i < fill; ++i) rig.form->Log(QStringLiteral("filler line %1").arg(i));
    auto& log = const_cast<padex::app::ActivityLog&>(rig.form->activityLog());
    log.flush();
    qint64 i = 0;
    for (auto _ : state) {
        rig.form->Log(QStringLiteral("R 00  10 00 00 00 00 00 00 00 00 00 %1").arg(++i));
        // Let the memo take its batches as the event loop would.
        if (i % 256 == 0) QCoreApplication::processEvents();
    }
    log.flush();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peak_rss_MB"] = double(ru.ru_maxrss) / 1024.0;
}

}  // namespace

BENCHMARK(BM_LogAppend)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplyPath)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_rig.reset();
    return 0;
}
