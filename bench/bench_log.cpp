// Memory of the activity log under floods, through the real memo.
//
// BM_LinesThroughTheMemo: log lines into the shown window of this process, the event loop
// taking the memo's batches as it does in the program; the process's memory before, after
// the memo has shown them all, and at its peak. 10^6 lines of a board's trace, and 50,000
// lines of 2,048 characters (what a datagram flood logs).
//
// BM_UdpFlood: the demo build started as a process of its own, then flooded with 2 KB
// datagrams on its UDP port from this one for the given seconds, as fast as one sender can;
// its memory before, at its peak (the kernel's high-water mark) and once it has logged the
// flood and gone idle again.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ActivityLog.h"
#include "app/Unit1.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long StatusKb(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return -1;
}

double Mb(long kb) { return double(kb) / 1024.0; }

// User and system clock ticks the process has used.
long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    const size_t close = all.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
}

// The local port of the UDP socket the process holds, 0 while it has none.
uint16_t UdpPort(pid_t pid) {
    std::vector<std::string> inodes;
    const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* d = opendir(fdDir.c_str())) {
        while (dirent* e = readdir(d)) {
            char target[64] = {};
            const std::string link = fdDir + "/" + e->d_name;
            if (readlink(link.c_str(), target, sizeof target - 1) > 0 &&
                std::strncmp(target, "socket:[", 8) == 0)
                inodes.emplace_back(target + 8, std::strlen(target + 8) - 1);
        }
        closedir(d);
    }
    std::ifstream in("/proc/" + std::to_string(pid) + "/net/udp");
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string sl, local, remote, st, queues, timer, retr, uid, timeout, inode;
        f >> sl >> local >> remote >> st >> queues >> timer >> retr >> uid >> timeout >> inode;
        for (const std::string& i : inodes)
            if (i == inode)
                return uint16_t(std::stoul(local.substr(local.find(':') + 1), nullptr, 16));
    }
    return 0;
}

// Waits until the process has used no CPU for `quiet`, at most `limit`.
void WaitIdle(pid_t pid, std::chrono::milliseconds quiet, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    long last = CpuTicks(pid);
    auto since = Clock::now();
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long now = CpuTicks(pid);
        if (now > last + 1) {  // a tick or two is the idle event loop's own
            last = now;
            since = Clock::now();
        } else if (Clock::now() - since >= quiet) {
            return;
        }
    }
}

// Run in a process of its own (this program, started again with "--lines N W"), so that its
// memory is its own: prints the figures as one line.
int LinesThroughTheMemo(long lines, int width) {
    QTemporaryDir dir;
    padex::app::Form1Services s;
    s.exeDir = dir.path() + "/";
    s.messageBox = [](const QString&, const QString&) {};
    auto form = std::make_unique<padex::app::TForm1>(s);
    form->show();
    QCoreApplication::processEvents();
    const long before = StatusKb(0, "VmRSS");
    const auto start = Clock::now();
    for (long i = 0; i < lines; ++i) {
        if (width)
            form->Log(QString::number(i).leftJustified(width, QLatin1Char('u')));
        else
            form->Log(QStringLiteral("R 00  10 00 00 00 00 00 00 00 00 00 %1").arg(i));
        if (i % 256 == 0) QCoreApplication::processEvents();
    }
    const_cast<padex::app::ActivityLog&>(form->activityLog()).flush();
    QCoreApplication::processEvents();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf(
        "%f %ld %ld %ld %d\n", seconds, before, StatusKb(0, "VmRSS"), StatusKb(0, "VmHWM"),
        form->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->document()->blockCount());
    return 0;
}

void BM_LinesThroughTheMemo(benchmark::State& state) {
    const std::string lines = std::to_string(state.range(0)),
                      width = std::to_string(state.range(1));
    for (auto _ : state) {
        const std::string command =
            "'/proc/" + std::to_string(getpid()) + "/exe' --lines " + lines + " " + width;
        FILE* child = popen(command.c_str(), "r");
        double seconds = 0;
        long before = 0, after = 0, peak = 0;
        int memoLines = 0;
        const int got = child ? std::fscanf(child, "%lf %ld %ld %ld %d", &seconds, &before, &after,
                                            &peak, &memoLines)
                              : 0;
        if (child) pclose(child);
        if (got != 5) {
            state.SkipWithError("the measuring process gave no figures");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["rss_before_MB"] = Mb(before);
        state.counters["rss_after_MB"] = Mb(after);
        state.counters["peak_rss_MB"] = Mb(peak);
        state.counters["us_per_line"] = seconds * 1e6 / double(state.range(0));
        state.counters["memo_lines"] = memoLines;
    }
}

void BM_UdpFlood(benchmark::State& state) {
    const auto floodFor = std::chrono::seconds(state.range(0));
    for (auto _ : state) {
        QTemporaryDir dir;  // side files and the runtime folder of the demo
        std::vector<std::string> envs;
        for (char** e = environ; *e; ++e) {
            const std::string v(*e);
            if (v.rfind("QT_QPA_PLATFORM=", 0) != 0 && v.rfind("XDG_RUNTIME_DIR=", 0) != 0)
                envs.push_back(v);
        }
        envs.push_back("QT_QPA_PLATFORM=offscreen");
        envs.push_back("XDG_RUNTIME_DIR=" + dir.path().toStdString());
        std::vector<char*> envp;
        for (auto& e : envs) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string exe = PADEX_BIN_DIR "/padex-config-demo";
        char* argv[] = {exe.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()) != 0) {
            state.SkipWithError("cannot start the demo build");
            return;
        }
        uint16_t port = 0;
        for (int i = 0; i < 200 && !(port = UdpPort(pid)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!port) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            state.SkipWithError("the demo build opened no UDP port");
            return;
        }
        WaitIdle(pid, std::chrono::seconds(1), std::chrono::seconds(20));
        const long idle = StatusKb(pid, "VmRSS");

        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        constexpr int kBurst = 64;
        std::vector<char> payload(2048, 'u');
        iovec part{payload.data(), payload.size()};
        mmsghdr burst[kBurst] = {};
        for (mmsghdr& m : burst) {
            m.msg_hdr.msg_iov = &part;
            m.msg_hdr.msg_iovlen = 1;
        }
        long sent = 0, peakSampled = 0;
        const auto start = Clock::now();
        auto nextSample = start;
        while (Clock::now() - start < floodFor) {
            const int n = sendmmsg(fd, burst, kBurst, 0);
            if (n > 0) sent += n;
            if (Clock::now() >= nextSample) {
                peakSampled = std::max(peakSampled, StatusKb(pid, "VmRSS"));
                nextSample += std::chrono::milliseconds(50);
            }
        }
        const double floodSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        close(fd);
        const auto drainStart = Clock::now();
        // Longer than the log waits before it hands memory back (ActivityLog::kSettleMs).
        WaitIdle(pid, std::chrono::seconds(4), std::chrono::seconds(300));
        const double drainSeconds =
            std::chrono::duration<double>(Clock::now() - drainStart).count();
        const long after = StatusKb(pid, "VmRSS");
        const long hwm = StatusKb(pid, "VmHWM");
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);

        state.SetIterationTime(floodSeconds);
        state.counters["sent"] = double(sent);
        state.counters["sent_per_s"] = double(sent) / floodSeconds;
        state.counters["rss_idle_MB"] = Mb(idle);
        state.counters["peak_rss_MB"] = Mb(std::max(hwm, peakSampled));
        state.counters["rss_after_MB"] = Mb(after);
        state.counters["drain_s"] = drainSeconds;  // from the flood's end to idle, 4 s included
    }
}

}  // namespace

BENCHMARK(BM_LinesThroughTheMemo)
    ->Args({1'000'000, 0})
    ->Args({50'000, 2048})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_UdpFlood)->Arg(60)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--lines") == 0)
        return LinesThroughTheMemo(std::atol(argv[2]), std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
