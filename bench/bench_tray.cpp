// Two paths of the tray and hot-key code, each against a pair run interleaved with it:
//   F9 typed at the X server (XTest, from another client) until the read-ID command reaches
//   the board, against a click on 读取设备编号 (btnReadDEVID) to the same command;
//   OK in the access-code dialog until the window is shown, with a stored PBKDF2 hash
//   against the built-in code.
// Medians and 95th percentiles; the X server is a private Xvfb, the board the simulated one.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "../tests/platform/XvfbServer.h"
#include "app/AccessCode.h"
#include "app/PasswordDlg.h"
#include "app/Unit1.h"
#include "device/SimulatedController.h"
#include "platform/x11/X11HotKey.h"

// Xlib last: its macros (Status, Bool) clash with Qt headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using Clock = std::chrono::steady_clock;
using padex::app::TForm1;

struct Figures {
    double median, p95;
};
Figures Summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))]};
}
void Print(const char* what, const std::vector<double>& ms) {
    const Figures f = Summarise(ms);
    std::printf("%-44s n=%3zu  median %8.3f ms  p95 %8.3f ms\n", what, ms.size(), f.median, f.p95);
}
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    padex::platform::test::XvfbServer xvfb;
    if (!xvfb.start()) {
        std::fprintf(stderr, "no Xvfb: %s\n", xvfb.error().c_str());
        return 1;
    }
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "offscreen");  // the window itself needs no screen
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);

    QTemporaryDir dir;
    padex::device::SimulatedController sim;
    padex::platform::x11::X11HotKey hotKey;
    padex::app::TPasswordDlg dlg;
    padex::app::Form1Services s;
    s.hid = &sim;
    s.hotKey = &hotKey;
    s.exeDir = dir.path() + "/";
    s.trayAvailable = true;
    s.settingsFile = dir.path() + "/settings.ini";
    s.messageBox = [](const QString&, const QString&) {};
    TForm1 form(s);
    form.SetPasswordDlg(&dlg);
    if (!QTest::qWaitFor(
            [&] { return form.findChild<QListWidget*>(QStringLiteral("DevListBox"))->count() > 0; },
            5000))
        return 1;

    bool arrived = false;
    Clock::time_point at;
    sim.setTrafficObserver([&](const std::vector<uint8_t>& report) {
        if (report.size() > 1 && report[1] == 0x22) {
            at = Clock::now();
            arrived = true;
        }
    });
    Display* other = XOpenDisplay(xvfb.display().c_str());
    const KeyCode f9 = XKeysymToKeycode(other, XK_F9);
    const auto untilArrived = [&] {
        while (!arrived) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    std::vector<double> hot, button;
    for (int i = 0; i < 201; ++i) {
        arrived = false;
        const Clock::time_point start = Clock::now();
        XTestFakeKeyEvent(other, f9, True, CurrentTime);
        XTestFakeKeyEvent(other, f9, False, CurrentTime);
        XFlush(other);
        untilArrived();
        hot.push_back(Ms(at - start));
        arrived = false;
        const Clock::time_point click = Clock::now();
        form.findChild<QPushButton*>(QStringLiteral("btnReadDEVID"))->click();
        untilArrived();
        button.push_back(Ms(at - click));
    }
    XCloseDisplay(other);
    Print("F9 at the X server -> command at the board", hot);
    Print("btnReadDEVID click -> command at the board", button);

    // The access lock: the time from OK to the window shown.
    QFile(dir.path() + "/RUNSC").open(QIODevice::WriteOnly);
    const auto unlock = [&] {
        Clock::time_point ok;
        QTimer::singleShot(0, &dlg, [&] {
            dlg.findChild<QLineEdit*>(QStringLiteral("Password"))
                ->setText(QStringLiteral("417293"));
            ok = Clock::now();
            dlg.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        });
        form.RestoreFromTray();
        return Ms(Clock::now() - ok);
    };
    std::vector<double> hashed, builtIn;
    for (int i = 0; i < 31; ++i) {
        {
            auto settings = padex::app::OpenUserSettings(s.settingsFile);
            padex::app::AccessCodeSetting(*settings).store(QStringLiteral("417293"));
        }
        hashed.push_back(unlock());
        QFile::remove(s.settingsFile);
        builtIn.push_back(unlock());
    }
    Print("OK -> window shown, stored hash (100,000)", hashed);
    Print("OK -> window shown, built-in code", builtIn);
    return 0;
}
