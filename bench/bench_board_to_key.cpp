// The board's trigger report to the key at the X server, in one process: the real window on a
// private Xvfb server (xcb), the simulated board and the X11 desktop, and an XRecord client.
// A thread of the benchmark plays the board: it sends reply 0x24 for pin 3 and notes the
// moment; the figure ends when the listener receives the KeyPress of 3.txt's key. Then reply
// 0x24 for pin 4, whose list presses b, waits 100 ms and presses c: the gap is c's KeyPress
// after b's KeyRelease, minus 100 ms. Unlike bench_trigger_x, the demo build's control reader
// is not on the path. Before each trigger, the instrument's floor: a key this program fakes on
// its own connection to the listener, as bench_trigger_x measures it. Median and p95 over the
// runs (100 unless given as a number), with the window idle or busy (`--load
// udp|scroll|script`, bench/Loads.h).
#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "app/Unit1.h"
#include "base/Gbk.h"
#include "bench/Loads.h"
#include "device/SimulatedController.h"
#include "platform/Desktop.h"
#include "tests/platform/XvfbServer.h"
#include "udp/UdpDatagramLog.h"

// Xlib after Qt and the project's headers.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "bench/KeyListener.h"
#include "bench/PingProbe.h"

using padex::bench::Clock;

namespace {

struct Figures {
    double median, p95;
};

Figures Summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const double median =
        v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    return {median, v[std::min(v.size() - 1, size_t(0.95 * double(v.size())))]};
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    bool loadOk = true;
    const padex::bench::Load load = padex::bench::ParseLoad(argc, argv, loadOk);
    if (!loadOk) {
        std::fprintf(stderr, "usage: bench_board_to_key [runs] [--load udp|scroll|script]\n");
        return 2;
    }
    const int runs = std::max(50, padex::bench::RunsArgument(argc, argv, 100));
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
        QFile gap(dir.filePath(QStringLiteral("4.txt")));
        gap.open(QIODevice::WriteOnly);
        gap.write(
            QByteArray::fromStdString(padex::Utf8ToGbk("按下键盘 |b|0.1\r\n按下键盘 |c|0\r\n")));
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
    const int keyB = XKeysymToKeycode(own, XK_b);
    const int keyC = XKeysymToKeycode(own, XK_c);
    std::vector<uint8_t> trigger(65, 0);
    trigger[1] = 0x24;
    trigger[2] = 3;
    std::vector<uint8_t> delayed = trigger;
    delayed[2] = 4;

    const uint16_t udpPort =
        form.findChild<padex::udp::UdpDatagramLog*>(QStringLiteral("NMUDP1"))->localPort();
    // The window's answer to the window manager's ping, five times a run between triggers.
    padex::bench::PingProbe pinger;
    const bool pinging = pinger.start(server.display(), form.winId());
    std::vector<double> ms, gaps, pings, floor;
    int unanswered = 0;
    int lost = 0;
    long long datagrams = 0;
    std::thread player([&] {
        // Until the board is listed and a first run has typed its key.
        bool ready = false;
        for (int i = 0; i < 300 && !ready; ++i) {
            listener.clear();
            board.send(trigger);
            ready = listener.next(true, std::chrono::milliseconds(100)).has_value();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::unique_ptr<padex::bench::DatagramLoad> sender;
        if (load == padex::bench::Load::Udp)
            sender = std::make_unique<padex::bench::DatagramLoad>(udpPort, 0);
        if (load == padex::bench::Load::Scroll)
            sender = std::make_unique<padex::bench::DatagramLoad>(udpPort, 20'000);
        if (load == padex::bench::Load::Script)
            QMetaObject::invokeMethod(
                &form,
                [&form] {
                    form.SetScriptText(QStringLiteral("while true do sleep(5) end"));
                    form.btnRunLuaClick();
                },
                Qt::QueuedConnection);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the load under way
        for (int i = 0; ready && i < runs; ++i) {
            listener.clear();
            const Clock::time_point faked = Clock::now();
            XTestFakeKeyEvent(own, keyC, True, CurrentTime);
            XTestFakeKeyEvent(own, keyC, False, CurrentTime);
            XFlush(own);
            if (auto e = listener.next(true, std::chrono::seconds(2)))
                floor.push_back(Ms(e->seen - faked));
            listener.next(false, std::chrono::seconds(2));
            XSync(own, False);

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

            listener.clear();
            board.send(delayed);
            const auto firstDown = listener.next(true, std::chrono::seconds(2));
            const auto firstUp = listener.next(false, std::chrono::seconds(2));
            const auto secondDown = listener.next(true, std::chrono::seconds(2));
            if (firstDown && firstUp && secondDown && firstDown->keycode == keyB &&
                secondDown->keycode == keyC)
                gaps.push_back(Ms(secondDown->seen - firstUp->seen) - 100.0);
            else
                ++lost;
            listener.next(false, std::chrono::seconds(2));
            for (int p = 0; pinging && p < 5; ++p) {
                if (const auto answer = pinger.ping(std::chrono::seconds(2)))
                    pings.push_back(*answer);
                else
                    ++unanswered;
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (sender) datagrams = sender->sent();
        sender.reset();
        // The close ends the script; then the loop.
        QMetaObject::invokeMethod(
            &form, [&form] { form.close(); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    player.join();
    XCloseDisplay(own);
    if (ms.empty() || gaps.empty() || floor.empty()) {
        std::fprintf(stderr, "no figures (%d runs lost)\n", lost);
        return 1;
    }
    const Figures t = Summarise(ms), g = Summarise(gaps);
    std::printf("load: %s", padex::bench::LoadName(load));
    if (datagrams) std::printf(" (%lld datagrams sent)", datagrams);
    std::printf("\nruns: %d (%d lost)\n", runs, lost);
    std::printf("%-52s %9s %9s\n", "figure (ms)", "median", "p95");
    std::printf("%-52s %9.3f %9.3f\n", "board's report sent -> KeyPress at the X server", t.median,
                t.p95);
    std::printf("%-52s %9.3f %9.3f\n", "100 ms delay: KeyRelease -> next KeyPress, - 100", g.median,
                g.p95);
    const Figures f = Summarise(floor);
    std::printf("%-52s %9.3f %9.3f\n", "instrument floor: own faked key -> seen", f.median, f.p95);
    if (!pings.empty()) {
        const Figures p = Summarise(pings);
        std::printf("%-52s %9.3f %9.3f\n", "_NET_WM_PING -> the window's answer", p.median, p.p95);
    }
    std::printf("pings: %zu answered, %d not within 2 s\n", pings.size(), unanswered);
    return 0;
}
