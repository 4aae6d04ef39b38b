// The reply path end to end: the simulated board's reader thread hands each input report to
// the GUI thread, which decodes it, traces it (product mode) and appends to the log, and the
// shown window's memo takes the lines. Measured in pairs: one window whose log holds 10^3
// lines and one that has taken 10^6, a batch of replies to each in turn, so that both see the
// same machine at the same moment; the figures are the medians and 95th percentiles of the
// batches and of the pairs' ratios.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <vector>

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
        while (form->findChild<QListWidget*>(QStringLiteral("DevListBox"))->count() == 0)
            QCoreApplication::processEvents();
    }
};

std::unique_ptr<Rig> g_rig;  // made after the application object, gone before it

Rig& TheRig() {
    if (!g_rig) g_rig = std::make_unique<Rig>();
    return *g_rig;
}

constexpr int kBatch = 1000;

// The lines a log holds before a batch.
void Fill(padex::app::TForm1& form, qint64 lines) {
    form.Memo1DblClick();
    for (qint64 i = 0; i < lines; ++i) form.Log(QStringLiteral("filler line %1").arg(i));
    const_cast<padex::app::ActivityLog&>(form.activityLog()).flush();
    QCoreApplication::processEvents();
}

// Seconds from the first reply sent to the memo showing the trace and the confirmation of the
// last one.
double ReplyBatch(Rig& rig) {
    // Reply 0x10, the board's confirmation: a trace line and "设置成功" each.
    std::vector<uint8_t> reply(65, 0);
    reply[1] = 0x10;
    auto& log = const_cast<padex::app::ActivityLog&>(rig.form->activityLog());
    const qint64 target = log.totalAppended() + 2 * kBatch;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) rig.board.send(reply);
    while (log.totalAppended() < target) QCoreApplication::processEvents();
    log.flush();
    QCoreApplication::processEvents();  // the repaint
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[size_t(q * double(v.size() - 1) + 0.5)];
}

void BM_ReplyPathPaired(benchmark::State& state) {
    const int pairs = int(state.range(0));
    Rig small, large;
    small.form->show();
    large.form->show();
    Fill(*large.form, 1'000'000);
    for (auto _ : state) {
        std::vector<double> a, b, ratio;
        for (int p = 0; p < pairs; ++p) {
            Fill(*small.form, 1000);  // back to 10^3 before each of its batches
            double ta = 0, tb = 0;
            if (p % 2) {  // alternating which goes first
                tb = ReplyBatch(large);
                ta = ReplyBatch(small);
            } else {
                ta = ReplyBatch(small);
                tb = ReplyBatch(large);
            }
            a.push_back(ta);
            b.push_back(tb);
            ratio.push_back(tb / ta);
        }
        state.SetIterationTime(std::accumulate(b.begin(), b.end(), 0.0));
        state.counters["1e3_median_ms"] = Quantile(a, 0.5) * 1e3;
        state.counters["1e3_p95_ms"] = Quantile(a, 0.95) * 1e3;
        state.counters["1e6_median_ms"] = Quantile(b, 0.5) * 1e3;
        state.counters["1e6_p95_ms"] = Quantile(b, 0.95) * 1e3;
        state.counters["ratio_median"] = Quantile(ratio, 0.5);
        state.counters["ratio_p95"] = Quantile(ratio, 0.95);
        state.counters["1e6_replies_per_s"] = kBatch / Quantile(b, 0.5);
        state.counters["1e6_memo_lines"] =
            large.form->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))
                ->document()
                ->blockCount();
    }
}

// Appending alone, at the given fill (memory: bench_log).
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
}

}  // namespace

BENCHMARK(BM_LogAppend)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplyPathPaired)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_rig.reset();
    return 0;
}
