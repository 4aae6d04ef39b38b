// Time from process start to the main window mapped on the X server, for the demo build and
// for a bare Qt window with the same number of widgets, plain and with its labels sized to
// their text before it shows (as the main window's are), in rounds of one run each, the order
// rotating from round to round; the figures are the medians of the rounds' ratios.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTabWidget>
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
    const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 40;
    // Count the main window's widgets offscreen, in this process.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    {
        QApplication app(argc, argv);
        QTemporaryDir dir;
        padex::app::Form1Services services;
        services.exeDir = dir.path() + "/";
        padex::app::TForm1 form(services);
        // The whole window: the pages it builds when first shown counted as well.
        auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        for (int i = 0; pages && i < pages->count(); ++i) pages->setCurrentIndex(i);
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
    std::printf("main window widgets: %d, display %s, %d rounds\n", g_widgetCount,
                g_display.c_str(), rounds);

    QTemporaryDir cwd;
    const std::string count = std::to_string(g_widgetCount);
    const std::vector<std::vector<std::string>> programs = {
        {PADEX_BIN_DIR "/bench_bare_window", count},
        {PADEX_BIN_DIR "/bench_bare_window", count, "--sized"},
        {PADEX_BIN_DIR "/padex-config-demo"},
    };
    // One of each first, not counted: the file cache and the fonts.
    for (const auto& p : programs) TimeToFirstMap(p, cwd.path().toStdString());
    // Rounds of one run each, the order rotating, so a drift of the machine's speed hits all
    // alike.
    std::vector<std::vector<double>> ms(programs.size());
    std::vector<double> ratioBare, ratioSized;
    for (int i = 0; i < rounds; ++i) {
        std::vector<double> round(programs.size());
        for (size_t k = 0; k < programs.size(); ++k) {
            const size_t at = (k + size_t(i)) % programs.size();
            round[at] = TimeToFirstMap(programs[at], cwd.path().toStdString());
            if (round[at] <= 0) {
                std::fprintf(stderr, "could not start or watch a program\n");
                return 1;
            }
        }
        for (size_t k = 0; k < programs.size(); ++k) ms[k].push_back(round[k] * 1000);
        ratioBare.push_back(round[2] / round[0]);
        ratioSized.push_back(round[2] / round[1]);
    }
    std::printf("%-44s %9s %9s\n", "start to window mapped", "median", "p95");
    std::printf("%-44s %9.1f %9.1f\n", "bare Qt window (ms)", Median(ms[0]), P95(ms[0]));
    std::printf("%-44s %9.1f %9.1f\n", "bare Qt window, labels sized (ms)", Median(ms[1]),
                P95(ms[1]));
    std::printf("%-44s %9.1f %9.1f\n", "padex-config-demo (ms)", Median(ms[2]), P95(ms[2]));
    std::printf("%-44s %9.2f %9.2f\n", "ratio to the bare window", Median(ratioBare),
                P95(ratioBare));
    std::printf("%-44s %9.2f %9.2f\n", "ratio to the bare window, labels sized", Median(ratioSized),
                P95(ratioSized));
    return 0;
}
