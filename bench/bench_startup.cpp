// Time from process start to the main window mapped on the X server, for the demo build and
// for a bare Qt window with the same number of widgets, measured in the same run.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Unit1.h"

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

void Run(benchmark::State& state, const std::vector<std::string>& args) {
    QTemporaryDir cwd;
    for (auto _ : state) {
        const double s = TimeToFirstMap(args, cwd.path().toStdString());
        if (s < 0) {
            state.SkipWithError("could not start or watch the program");
            return;
        }
        state.SetIterationTime(s);
    }
}

void BM_StartupMainWindow(benchmark::State& state) {
    Run(state, {PADEX_BIN_DIR "/padex-config-demo"});
}

void BM_StartupBareWindow(benchmark::State& state) {
    Run(state, {PADEX_BIN_DIR "/bench_bare_window", std::to_string(g_widgetCount)});
}

}  // namespace

BENCHMARK(BM_StartupBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_StartupMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

int main(int argc, char** argv) {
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
    pid_t xvfb = 0;
    if (const char* d = std::getenv("BENCH_DISPLAY")) {
        g_display = d;
    } else {
        g_display = ":" + std::to_string(150 + getpid() % 50);
        std::string disp = g_display;
        char* xargs[] = {const_cast<char*>("Xvfb"),
                         disp.data(),
                         const_cast<char*>("-noreset"),
                         const_cast<char*>("-screen"),
                         const_cast<char*>("0"),
                         const_cast<char*>("1280x1024x24"),
                         nullptr};
        posix_spawnp(&xvfb, "Xvfb", nullptr, nullptr, xargs, environ);
        for (int i = 0; i < 100; ++i) {
            if (Display* d = XOpenDisplay(g_display.c_str())) {
                XCloseDisplay(d);
                break;
            }
            usleep(50000);
        }
    }
    std::printf("main window widgets: %d, display %s\n", g_widgetCount, g_display.c_str());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    return 0;
}
