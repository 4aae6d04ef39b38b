// The picker's answer to the pointer while a band is dragged: a mouse move delivered to the
// picture control, through the picker's handler, to the repainted band and coordinate text in
// the window's backing store. One desktop of 1280 x 1024 and one of two 4K screens; the
// moves alternate between the two shots in pairs, so both see the same machine state.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "app/Unit2.h"

namespace {

using padex::app::DesktopShot;
using padex::app::TForm2;

struct Picker {
    std::unique_ptr<TForm2> form;
    padex::app::TImage* image = nullptr;
    int paints = 0;

    explicit Picker(QSize desktop) {
        QImage shot(desktop, QImage::Format_RGB32);
        for (int y = 0; y < desktop.height(); ++y)
            for (int x = 0; x < desktop.width(); ++x) shot.setPixel(x, y, qRgb(x, y, x ^ y));
        padex::app::PickerHooks hooks;
        hooks.grab = [shot] { return DesktopShot{shot.rect(), shot}; };
        form = std::make_unique<TForm2>(nullptr, hooks);
        form->FormCreate();
        form->show();
        image = form->findChild<padex::app::TImage*>(QStringLiteral("Image1"));
        auto paint = image->paint;
        image->paint = [this, paint](QPainter& p, const QRect& dirty) {
            paint(p, dirty);
            ++paints;
        };
        QCoreApplication::processEvents();
        form->Image1MouseDown(Qt::LeftButton, {100, 100});
    }

    // One move to the point, until its paint is done; nanoseconds.
    double move(QPoint to) {
        const int before = paints;
        QElapsedTimer t;
        t.start();
        QMouseEvent e(QEvent::MouseMove, QPointF(to), QPointF(to), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(image, &e);
        while (paints == before) QCoreApplication::processEvents();
        return double(t.nsecsElapsed());
    }
};

double Percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[size_t(q * double(v.size() - 1))];
}

void BM_PickerDragMove(benchmark::State& state) {
    static const std::array<QSize, 2> kDesktops{QSize(1280, 1024), QSize(7680, 2160)};
    Picker small(kDesktops[0]), large(kDesktops[1]);
    std::vector<double> a, b;
    int i = 0;
    for (auto _ : state) {
        // A band growing and shrinking over the screen, the same path on both desktops.
        const QPoint to(300 + (i * 7) % 800, 250 + (i * 5) % 600);
        ++i;
        const double ta = small.move(to);
        const double tb = large.move(to);
        a.push_back(ta);
        b.push_back(tb);
        state.SetIterationTime((ta + tb) / 1e9);
    }
    state.counters["1280x1024_median_us"] = Percentile(a, 0.5) / 1e3;
    state.counters["1280x1024_p95_us"] = Percentile(a, 0.95) / 1e3;
    state.counters["7680x2160_median_us"] = Percentile(b, 0.5) / 1e3;
    state.counters["7680x2160_p95_us"] = Percentile(b, 0.95) / 1e3;
}
BENCHMARK(BM_PickerDragMove)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
