// Time from process start to the main window mapped on the X server, for the demo build and
// for a bare Qt window with the same number of widgets, in pairs of runs (the order
// alternating); the figure is the median of the pairs' ratios.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "tests/platform/XvfbServer.h"

// Xlib last: its macros (Status, Bool) clash with Qt headers.
#include <X11/Xlib.h>

extern char** environ;

namespace {

int g_widgetCount = 0;
std::string g_display;

// Starts argv and waits for the first top-level window it maps; returns seconds, or -1.
double TimeToFirstMap(const std::vector<std::string>& args, const std::string& cwd) {
    Display* dpy = XOpenDisplay(g_display.c_str());
    if (!dpy) return -1;
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, False);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
        std::string s(*e);
        if (s.rfind("QT_QPA_PLATFORM=", 0) == 0 || s.rfind("DISPLAY=", 0) == 0) continue;
        envs.push_back(s);
    }
    envs.push_back("DISPLAY=" + g_display);
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) {
        XCloseDisplay(dpy);
        return -1;
    }
    double seconds = -1;
    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == MapNotify && !ev.xmap.override_redirect) {
            seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&fa);
    XCloseDisplay(dpy);
    return seconds;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double P95(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(0.95 * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 40;
    // Count the main window's widgets offscreen, in this process.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    {
        QApplication app(argc, argv);
        QTemporaryDir dir;
        padex::app::Form1Services services;
        services.exeDir = dir.path() + "/";
        padex::app::TForm1 form(services);
        g_widgetCount = int(form.findChildren<QWidget*>().size()) + 1;
    }
    // A private X server unless one is given.
    padex::platform::test::XvfbServer server;
    if (const char* d = std::getenv("BENCH_DISPLAY")) {
        g_display = d;
    } else {
        if (!server.start()) {
            std::fprintf(stderr, "Xvfb: %s\n", server.error().c_str());
            return 1;
        }
        g_display = server.display();
    }
    std::printf("main window widgets: %d, display %s, %d pairs\n", g_widgetCount, g_display.c_str(),
                pairs);

    QTemporaryDir cwd;
    const std::vector<std::string> bare = {PADEX_BIN_DIR "/bench_bare_window",
                                           std::to_string(g_widgetCount)};
    const std::vector<std::string> main = {PADEX_BIN_DIR "/padex-config-demo"};
    // One of each first, not counted: the file cache and the fonts.
    TimeToFirstMap(bare, cwd.path().toStdString());
    TimeToFirstMap(main, cwd.path().toStdString());
    // Paired runs, the order alternating, so a drift of the machine's speed hits both alike.
    std::vector<double> bareMs, mainMs, ratios;
    for (int i = 0; i < pairs; ++i) {
        double b = 0, m = 0;
        if (i % 2 == 0) {
            b = TimeToFirstMap(bare, cwd.path().toStdString());
            m = TimeToFirstMap(main, cwd.path().toStdString());
        } else {
            m = TimeToFirstMap(main, cwd.path().toStdString());
            b = TimeToFirstMap(bare, cwd.path().toStdString());
        }
        if (b <= 0 || m <= 0) {
            std::fprintf(stderr, "could not start or watch a program\n");
            return 1;
        }
        bareMs.push_back(b * 1000);
        mainMs.push_back(m * 1000);
        ratios.push_back(m / b);
    }
    std::printf("%-40s %9s %9s\n", "start to window mapped", "median", "p95");
    std::printf("%-40s %9.1f %9.1f\n", "bare Qt window (ms)", Median(bareMs), P95(bareMs));
    std::printf("%-40s %9.1f %9.1f\n", "padex-config-demo (ms)", Median(mainMs), P95(mainMs));
    std::printf("%-40s %9.2f %9.2f\n", "ratio of each pair", Median(ratios), P95(ratios));
    return 0;
}
