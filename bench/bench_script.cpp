// The script page's two paths under load: hid() calls from a running script through
// TForm1::SendReport to the simulated board, and a burst of datagrams sent by another
// process as fast as it can, every one of which must reach the log whole and in order.
#include <Qsci/qsciscintilla.h>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>
#include <atomic>

#include <algorithm>
#include <memory>
#include <string>

#include "app/ActivityLog.h"
#include "app/Unit1.h"
#include "device/SimulatedController.h"
#include "udp/UdpDatagramLog.h"

namespace {

constexpr int kDatagramBytes = 100;

// Checks every log line as it is appended: "UDP收到数据", then the text of the next
// datagram, whole, its sequence number above the one before.
// Fed by the log's mirror on the UDP component's logging thread; the counts are read on the
// benchmark's.
struct BurstChecker {
    std::atomic<bool> active{false};
    std::atomic<int64_t> received{0};  // datagrams whose text line arrived
    std::atomic<int64_t> wrong{0};     // cut, garbled or out of order
    int64_t last = -1;
    bool expectText = false;

    void restart() {  // while no datagram arrives
        received = 0;
        wrong = 0;
        last = -1;
        expectText = false;
        active = true;
    }

    static std::string Payload(int64_t i) {
        std::string s = std::to_string(i);
        s.insert(0, 10 - s.size(), '0');
        s.resize(kDatagramBytes, 'p');
        return s;
    }
    void line(const QString& shown) {
        if (!active) return;
        const QString message = shown.mid(shown.indexOf(QStringLiteral(": ")) + 2);
        if (!expectText) {
            if (message != QStringLiteral("UDP收到数据")) ++wrong;
            expectText = true;
            return;
        }
        expectText = false;
        ++received;
        const int64_t i = message.left(10).toLongLong();
        if (i <= last || message.toStdString() != Payload(i)) ++wrong;
        last = i;
    }
};

struct Rig {
    QTemporaryDir dir;
    padex::device::SimulatedController board{nullptr, 1};
    BurstChecker burst;
    std::unique_ptr<padex::app::TForm1> form;

    Rig() {
        padex::app::Form1Services s;
        s.hid = &board;
        s.exeDir = dir.path() + "/";
        s.messageBox = [](const QString&, const QString&) {};
        s.logMirror = [this](const QString& line) { burst.line(line); };
        form = std::make_unique<padex::app::TForm1>(s);
        QElapsedTimer t;
        t.start();
        while (form->findChild<QListWidget*>(QStringLiteral("DevListBox"))->count() == 0 &&
               t.elapsed() < 10000)
            QCoreApplication::processEvents();
    }
};

// Made on first use, destroyed before the application object.
std::unique_ptr<Rig> gRig;
Rig& TheRig() {
    if (!gRig) gRig = std::make_unique<Rig>();
    return *gRig;
}

void BM_LuaHidToBoard(benchmark::State& state) {
    Rig& rig = TheRig();
    const int calls = int(state.range(0));
    rig.form->SetScriptText(
        QStringLiteral("for i = 1, %1 do\r\n"
                       "  hid(\"KEYBOARD\", \"00 00 04 00 00 00 00 00 \", false)\r\n"
                       "end\r\n")
            .arg(calls));
    const size_t before = rig.board.traffic().size();
    for (auto _ : state) rig.form->btnRunLuaClick();
    state.SetItemsProcessed(state.iterations() * calls);
    state.counters["board_reports"] = double(rig.board.traffic().size() - before);
}

// The sender runs in a process forked before anything else exists: forking the grown
// benchmark process mid-run would make every page it then writes a copy-on-write fault,
// and that (not the receiver) made the kernel drop datagrams.
constexpr int64_t kMaxBurst = 100000;
struct SenderCommand {
    uint16_t port;
    int64_t count;
};
int gSenderPipe = -1;
pid_t gSender = -1;

[[noreturn]] void SenderMain(int commands) {
    std::string all;
    for (int64_t i = 0; i < kMaxBurst; ++i) all += BurstChecker::Payload(i);
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    SenderCommand c{};
    while (read(commands, &c, sizeof c) == ssize_t(sizeof c)) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(c.port);
        for (int64_t i = 0; i < std::min(c.count, kMaxBurst); ++i)
            sendto(fd, all.data() + i * kDatagramBytes, kDatagramBytes, 0,
                   reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    _exit(0);
}

void StartSender() {
    int fds[2];
    if (pipe(fds) != 0) return;
    gSender = fork();
    if (gSender == 0) {
        close(fds[1]);
        SenderMain(fds[0]);
    }
    close(fds[0]);
    gSenderPipe = fds[1];
}

void StopSender() {
    if (gSenderPipe < 0) return;
    close(gSenderPipe);
    waitpid(gSender, nullptr, 0);
}

// One burst per iteration: the sender process writes `count` datagrams to 127.0.0.1 as fast
// as it can; the time runs until the last one is logged (or 60 s have passed).
void BM_UdpBurst(benchmark::State& state) {
    Rig& rig = TheRig();
    const int64_t count = std::min<int64_t>(state.range(0), kMaxBurst);
    auto* udp = rig.form->findChild<padex::udp::UdpDatagramLog*>(QStringLiteral("NMUDP1"));
    if (!udp || !udp->listening() || gSenderPipe < 0) {
        state.SkipWithError("NMUDP1 is not listening or no sender");
        return;
    }
    int64_t received = 0, wrong = 0;
    double seconds = 0;
    for (auto _ : state) {
        rig.form->Memo1DblClick();
        rig.burst.restart();
        QElapsedTimer timer;
        timer.start();
        const SenderCommand c{udp->localPort(), count};
        if (write(gSenderPipe, &c, sizeof c) != ssize_t(sizeof c)) {
            state.SkipWithError("sender gone");
            return;
        }
        while (rig.burst.received < count && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        seconds = double(timer.nsecsElapsed()) / 1e9;
        rig.burst.active = false;
        received = rig.burst.received;
        wrong = rig.burst.wrong;
        state.SetIterationTime(seconds);
    }
    state.counters["received"] = double(received);
    state.counters["lost"] = double(count - received);
    state.counters["wrong"] = double(wrong);
    state.counters["seconds"] = seconds;
    state.counters["datagrams_per_s"] = double(received) / seconds;
}

}  // namespace

BENCHMARK(BM_LuaHidToBoard)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UdpBurst)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    StartSender();  // first, while the process is small and has one thread
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gRig.reset();
    StopSender();
    return 0;
}
