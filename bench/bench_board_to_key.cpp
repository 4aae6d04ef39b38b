// The board's trigger report to the key at the X server, in one process: the real window on a
// private Xvfb server (xcb), the simulated board and the X11 desktop, and an XRecord client.
// A thread of the benchmark plays the board: it sends reply 0x24 for pin 3 and notes the
// moment; the figure ends when the listener receives the KeyPress of 3.txt's key. Unlike
// bench_trigger_x, the demo build's control reader is not on the path. Median and p95 over
// the runs (100 unless given as the first argument).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/Unit1.h"
#include "base/Gbk.h"
#include "device/SimulatedController.h"
#include "platform/Desktop.h"
#include "tests/platform/XvfbServer.h"

// Xlib after Qt and the project's headers.
#include <X11/keysym.h>
#include "bench/KeyListener.h"

using padex::bench::Clock;

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(50, std::atoi(argv[1])) : 100;
    padex::platform::test::XvfbServer server;
    if (!server.start()) {
        std::fprintf(stderr, "Xvfb: %s\n", server.error().c_str());
        return 1;
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QTemporaryDir xdg;
    setenv("XDG_RUNTIME_DIR", xdg.path().toLocal8Bit().constData(), 1);
    padex::bench::KeyListener listener;
    if (!listener.start(server.display())) {
        std::fprintf(stderr, "XRecord is not available\n");
        return 1;
    }

    QApplication app(argc, argv);
    QTemporaryDir dir;
    {
        QFile pin(dir.filePath(QStringLiteral("3.txt")));
        pin.open(QIODevice::WriteOnly);
        pin.write(QByteArray::fromStdString(padex::Utf8ToGbk("按下键盘 |a|0\r\n")));
    }
    padex::device::SimulatedController board;
    padex::platform::SystemDesktop desktop = padex::platform::CreateSystemDesktop();
    padex::app::Form1Services services;
    services.hid = &board;
    services.desktop = desktop.desktop.get();
    services.exeDir = dir.path() + "/";
    padex::app::TForm1 form(services);
    form.show();

    Display* own = XOpenDisplay(server.display().c_str());
    const int keyA = XKeysymToKeycode(own, XK_a);
    XCloseDisplay(own);
    std::vector<uint8_t> trigger(65, 0);
    trigger[1] = 0x24;
    trigger[2] = 3;

    std::vector<double> ms;
    int lost = 0;
    std::thread player([&] {
        // Until the board is listed and a first run has typed its key.
        bool ready = false;
        for (int i = 0; i < 300 && !ready; ++i) {
            listener.clear();
            board.send(trigger);
            ready = listener.next(true, std::chrono::milliseconds(100)).has_value();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (int i = 0; ready && i < runs; ++i) {
            listener.clear();
            const Clock::time_point sent = Clock::now();
            board.send(trigger);
            const auto down = listener.next(true, std::chrono::seconds(2));
            if (down && down->keycode == keyA)
                ms.push_back(std::chrono::duration<double, std::milli>(down->seen - sent).count());
            else
                ++lost;
            listener.next(false, std::chrono::seconds(2));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the run ends
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    player.join();
    if (ms.empty()) {
        std::fprintf(stderr, "no figures (%d runs lost)\n", lost);
        return 1;
    }
    std::sort(ms.begin(), ms.end());
    const double median =
        ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    const double p95 = ms[std::min(ms.size() - 1, size_t(0.95 * double(ms.size())))];
    std::printf("runs: %d (%d lost)\n", runs, lost);
    std::printf("%-52s %9s %9s\n", "figure (ms)", "median", "p95");
    std::printf("%-52s %9.3f %9.3f\n", "board's report sent -> KeyPress at the X server", median,
                p95);
    return 0;
}
