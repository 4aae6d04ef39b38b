// The board's trigger to the key at the X server, end to end: the demo build runs on a private
// Xvfb server, this program writes the board's trigger report (reply 0x24 with the pin) to its
// control FIFO and an XRecord client (in this process, on its own connections) notes when the
// key events pass the server. Figures:
//   trigger  "reply 00 24 03" written -> first KeyPress of 3.txt's key seen by the listener
//   gap      KeyRelease of 4.txt's first key -> KeyPress of its second, minus the 100 ms delay
//   floor    a key faked by this program on its own connection -> seen by the listener
// Each as median and p95 over the runs (100 unless given as a number), with the demo's window
// idle or busy (`--load udp|scroll|script`, bench/Loads.h; the script is started through the
// control stream's "lua" line). `--demo PATH` times another demo build than this build's (a
// tree before a change, for paired rounds).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Gbk.h"
#include "bench/KeyListener.h"
#include "bench/Loads.h"
#include "tests/platform/XvfbServer.h"

// Xlib last: its macros clash with the C++ headers' names.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

extern char** environ;

namespace {

using padex::bench::Clock;
using padex::bench::KeyEvent;
using padex::bench::KeyListener;

struct Figures {
    double median, p95;
};

Figures Summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) {
        return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
    };
    return {v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2, at(0.95)};
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The local port of the process's one UDP socket on IPv4: its socket inodes, looked up in
// /proc/net/udp. 0 until it has one.
uint16_t UdpPortOf(pid_t pid) {
    std::vector<std::string> inodes;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator(fds, ec)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
        if (target.starts_with("socket:[")) inodes.push_back(target.substr(8, target.size() - 9));
    }
    std::ifstream udp("/proc/net/udp");
    std::string line;
    std::getline(udp, line);  // the heading
    while (std::getline(udp, line)) {
        std::istringstream in(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        in >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode;
        if (std::find(inodes.begin(), inodes.end(), inode) == inodes.end()) continue;
        return uint16_t(std::stoul(local.substr(local.find(':') + 1), nullptr, 16));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool loadOk = true;
    const padex::bench::Load load = padex::bench::ParseLoad(argc, argv, loadOk);
    if (!loadOk) {
        std::fprintf(stderr,
                     "usage: bench_trigger_x [runs] [--load udp|scroll|script] [--demo PATH]\n");
        return 2;
    }
    const int runs = std::max(50, padex::bench::RunsArgument(argc, argv, 100));
    const std::string demoBuild =
        padex::bench::OptionValue(argc, argv, "--demo", PADEX_BIN_DIR "/padex-config-demo");
    padex::platform::test::XvfbServer server;
    if (!server.start()) {
        std::fprintf(stderr, "Xvfb: %s\n", server.error().c_str());
        return 1;
    }
    KeyListener listener;
    if (!listener.start(server.display())) {
        std::fprintf(stderr, "XRecord is not available on %s\n", server.display().c_str());
        return 1;
    }

    // The demo build in a folder of its own, with the pin lists beside it.
    char pattern[] = "/tmp/padex-trigger-XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    std::filesystem::copy_file(demoBuild, dir / "padex-config-demo");
    WriteFile(dir / "3.txt", padex::Utf8ToGbk("按下键盘 |a|0\r\n"));
    WriteFile(dir / "4.txt", padex::Utf8ToGbk("按下键盘 |b|0.1\r\n按下键盘 |c|0\r\n"));
    const std::string control = (dir / "control").string();
    mkfifo(control.c_str(), 0600);
    std::filesystem::create_directory(dir / "xdg");
    std::filesystem::permissions(dir / "xdg", std::filesystem::perms::owner_all);

    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
        const std::string s(*e);
        if (s.starts_with("DISPLAY=") || s.starts_with("QT_QPA_PLATFORM=") ||
            s.starts_with("XDG_RUNTIME_DIR=") || s.starts_with("PADEX_"))
            continue;
        envs.push_back(s);
    }
    envs.push_back("DISPLAY=" + server.display());
    envs.push_back("QT_QPA_PLATFORM=xcb");
    envs.push_back("XDG_RUNTIME_DIR=" + (dir / "xdg").string());
    envs.push_back("PADEX_DEMO_CONTROL=" + control);
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = (dir / "padex-config-demo").string();
    char* args[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t demo = 0;
    if (posix_spawn(&demo, program.c_str(), &actions, nullptr, args, envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        return 1;
    }
    const int fifo = open(control.c_str(), O_WRONLY);

    Display* own = XOpenDisplay(server.display().c_str());
    const int keyA = XKeysymToKeycode(own, XK_a);
    const int keyB = XKeysymToKeycode(own, XK_b);
    const int keyC = XKeysymToKeycode(own, XK_c);
    const auto press = [&](int pin) {
        // The report the board sends when a PC-operation pin triggers: reply 0x24, the pin.
        char line[32];
        const int n = std::snprintf(line, sizeof line, "reply 00 24 %02X\n", pin);
        const Clock::time_point written = Clock::now();
        if (write(fifo, line, size_t(n)) != n) std::abort();
        return written;
    };
    // Until the board is listed and the first run has typed its key.
    bool ready = false;
    for (int i = 0; i < 300 && !ready; ++i) {
        listener.clear();
        press(3);
        ready = listener.next(true, std::chrono::milliseconds(100)).has_value();
    }
    if (!ready) {
        std::fprintf(stderr, "the demo build typed nothing\n");
        kill(demo, SIGTERM);
        waitpid(demo, nullptr, 0);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    std::unique_ptr<padex::bench::DatagramLoad> sender;
    if (load == padex::bench::Load::Udp || load == padex::bench::Load::Scroll) {
        const uint16_t port = UdpPortOf(demo);
        if (port == 0) {
            std::fprintf(stderr, "the demo build has no UDP port\n");
            kill(demo, SIGTERM);
            waitpid(demo, nullptr, 0);
            return 1;
        }
        sender = std::make_unique<padex::bench::DatagramLoad>(
            port, load == padex::bench::Load::Udp ? 0 : 20'000);
    }
    if (load == padex::bench::Load::Script) {
        const std::string line = "lua while true do sleep(5) end\n";
        if (write(fifo, line.data(), line.size()) != ssize_t(line.size())) std::abort();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the load under way

    std::vector<double> trigger, gap, floor;
    int lost = 0;
    for (int i = 0; i < runs; ++i) {
        // The floor of the instrument: a key this program fakes itself.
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
        const Clock::time_point written = press(3);
        const std::optional<KeyEvent> down = listener.next(true, std::chrono::seconds(2));
        if (down && down->keycode == keyA)
            trigger.push_back(Ms(down->seen - written));
        else
            ++lost;
        listener.next(false, std::chrono::seconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the run ends

        listener.clear();
        press(4);
        const auto firstDown = listener.next(true, std::chrono::seconds(2));
        const auto firstUp = listener.next(false, std::chrono::seconds(2));
        const auto secondDown = listener.next(true, std::chrono::seconds(2));
        if (firstDown && firstUp && secondDown && firstDown->keycode == keyB &&
            secondDown->keycode == keyC)
            gap.push_back(Ms(secondDown->seen - firstUp->seen) - 100.0);
        else
            ++lost;
        listener.next(false, std::chrono::seconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    long long datagrams = 0;
    if (sender) datagrams = sender->sent();
    sender.reset();
    XCloseDisplay(own);
    close(fifo);
    kill(demo, SIGTERM);
    waitpid(demo, nullptr, 0);
    std::filesystem::remove_all(dir);

    if (trigger.empty() || gap.empty() || floor.empty()) {
        std::fprintf(stderr, "no figures (%d runs lost)\n", lost);
        return 1;
    }
    const Figures t = Summarise(trigger), g = Summarise(gap), f = Summarise(floor);
    std::printf("load: %s", padex::bench::LoadName(load));
    if (datagrams) std::printf(" (%lld datagrams sent)", datagrams);
    std::printf("\nruns: %d (%d lost)\n", runs, lost);
    std::printf("%-52s %9s %9s\n", "figure (ms)", "median", "p95");
    std::printf("%-52s %9.3f %9.3f\n", "trigger report written -> KeyPress at the X server",
                t.median, t.p95);
    std::printf("%-52s %9.3f %9.3f\n", "100 ms delay: KeyRelease -> next KeyPress, - 100", g.median,
                g.p95);
    std::printf("%-52s %9.3f %9.3f\n", "instrument floor: own faked key -> seen", f.median, f.p95);
    return 0;
}
