// The board's path without the window: replies handled on the reader thread, commands on the
// writer thread, and one log that every thread writes to. The window here is the real one on
// the offscreen platform, with the simulated board and the fake desktop.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "app/ActivityLog.h"
#include "app/LogSink.h"
#include "app/Unit1.h"
#include "base/Gbk.h"
#include "device/SimulatedController.h"
#include "device/WriterThread.h"
#include "ops/Runner.h"
#include "platform/fake/FakeDesktop.h"
#include "tests/app/FindControl.h"
#include "tests/support/Files.h"
#include "tests/support/Language.h"
#include "tests/support/SpinUntil.h"
#include "udp/UdpDatagramLog.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace padex;
using namespace padex::app;
using padex::test::SpinUntil;

namespace {

struct Window {
    QTemporaryDir dir;
    device::SimulatedController board{nullptr, 1};
    platform::FakeDesktop desktop;
    std::mutex mirrorMutex;
    QStringList mirrored;  // as the demo build's mirror file gets the lines
    std::unique_ptr<TForm1> form;

    Window() {
        QSignalSpy started(&board, &device::HidController::deviceChange);
        Form1Services s;
        s.hid = &board;
        s.desktop = &desktop;
        s.exeDir = dir.path() + "/";
        s.trayAvailable = true;
        s.messageBox = [](const QString&, const QString&) {};
        s.logMirror = [this](const QString& line) {
            std::lock_guard lock(mirrorMutex);
            mirrored << line;
        };
        form = std::make_unique<TForm1>(s);
        EXPECT_TRUE(started.wait(10000));  // the board is listed and bound
        form->Memo1DblClick();
        std::lock_guard lock(mirrorMutex);
        mirrored.clear();
    }
    ~Window() {
        form.reset();
        EXPECT_EQ(ops::OperationRun::LiveCount(), 0);
    }
    QStringList messages() const {
        QStringList out;
        for (const QString& l : form->activityLog().lines())
            out << l.section(QStringLiteral(": "), 1);
        return out;
    }
    QStringList mirroredMessages() {
        std::lock_guard lock(mirrorMutex);
        QStringList out;
        for (const QString& l : mirrored) out << l.section(QStringLiteral(": "), 1);
        return out;
    }
    void productMode() {
        QFile f(dir.path() + "/.key");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void reply(std::vector<uint8_t> data) {
        data.insert(data.begin(), 0x00);
        board.send(std::move(data));
    }
    uint16_t udpPort() const {
        return form->findChild<udp::UdpDatagramLog*>(QStringLiteral("NMUDP1"))->localPort();
    }
};

// Where each of the texts stands in lines, in the order given; -1 where one is missing or
// out of order.
std::vector<qsizetype> Positions(const QStringList& lines, const QStringList& texts) {
    std::vector<qsizetype> at;
    qsizetype from = 0;
    for (const QString& t : texts) {
        const qsizetype i = lines.indexOf(t, from);
        at.push_back(i);
        if (i >= 0) from = i + 1;
    }
    return at;
}

}  // namespace

// Appends from many threads at once: every line once, each thread's lines in the order it
// wrote them, and the mirror in the log's own order.
TEST(LogSink, LinesOfManyThreadsEachOnceInTheirOrderAndMirroredInTheLogsOrder) {
    LogSink sink;
    QStringList mirrored;
    sink.setMirror([&](const QString& line) { mirrored << line; });  // called one at a time
    constexpr int kThreads = 6, kLines = 5000;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&sink, t] {
            for (int i = 0; i < kLines; ++i) sink.append(QStringLiteral("%1 %2").arg(t).arg(i));
        });
    for (std::thread& w : writers) w.join();
    const std::deque<QString> lines = sink.lines();
    ASSERT_EQ(lines.size(), size_t(kThreads * kLines));
    EXPECT_EQ(mirrored, QStringList(lines.begin(), lines.end()));
    std::vector<int> next(kThreads, 0);
    for (const QString& l : lines) {
        const int t = l.section(' ', 0, 0).toInt();
        ASSERT_EQ(l.section(' ', 1).toInt(), next[size_t(t)]) << l.toStdString();
        ++next[size_t(t)];
    }
    // What waits to be shown is every line, once, in the same order.
    const LogSink::Pending pending = sink.takePending();
    EXPECT_EQ(QStringList(pending.shown.begin(), pending.shown.end()),
              QStringList(lines.begin(), lines.end()));
    EXPECT_TRUE(sink.takePending().shown.empty());
}

// A window that takes no lines for a long time (a script holding it): the lines waiting to
// be shown stay within the memo's bound, the newest kept.
TEST(LogSink, LinesWaitingForABusyWindowAreBounded) {
    LogSink sink;
    std::atomic<int> wakes{0};
    sink.setWake([&] { ++wakes; });
    const QString line(1000, QLatin1Char('x'));
    for (int i = 0; i < 20'000; ++i) sink.append(line + QString::number(i));
    EXPECT_EQ(wakes, 1);  // one call to the window per batch, not per line
    const LogSink::Pending pending = sink.takePending();
    EXPECT_LE(pending.chars, LogSink::kMaxPendingChars);
    EXPECT_LT(pending.shown.size(), 20'000u);
    EXPECT_EQ(pending.shown.back(), line + QStringLiteral("19999"));
    EXPECT_LE(sink.chars(), LogSink::kMaxChars);
    sink.append(QStringLiteral("next"));
    EXPECT_EQ(wakes, 2);
}

// A reply that starts a run wakes the window only when its handling ends: the lines are in
// the log at once, the window is called once, after; another thread's line meanwhile wakes
// nobody either (a wake is due already), and a held wake inside another one waits for it.
TEST(LogSink, AWakeHeldBackIsCalledOnceWhenItsHoldEnds) {
    LogSink sink;
    std::atomic<int> wakes{0};
    sink.setWake([&] { ++wakes; });
    {
        const LogSink::WakeLater outer(sink);
        sink.append(QStringLiteral("reply"));
        {
            const LogSink::WakeLater inner(sink);
            sink.append(QStringLiteral("run"));
        }
        std::thread([&] { sink.append(QStringLiteral("datagram")); }).join();
        EXPECT_EQ(sink.lines(), (std::deque<QString>{QStringLiteral("reply"), QStringLiteral("run"),
                                                     QStringLiteral("datagram")}));
        EXPECT_EQ(wakes, 0);
    }
    EXPECT_EQ(wakes, 1);
    (void)sink.takePending();
    { const LogSink::WakeLater nothingLogged(sink); }
    EXPECT_EQ(wakes, 1);
    sink.append(QStringLiteral("next"));  // no hold: at once
    EXPECT_EQ(wakes, 2);
}

// A run the board starts, the board's replies, a script printing on the GUI thread and
// datagrams, all at once: every line is in the log once, the mirror has them in the log's
// order, and each source's lines keep their causal order.
TEST(BoardPath, EveryLineOnceInCausalOrderAcrossThreads) {
    Window w;
    w.productMode();
    test::WriteAll(w.dir.filePath(QStringLiteral("3.txt")),
                   Utf8ToGbk("按下键盘 |a|0\r\n按下键盘 |b|0\r\n"));
    // Each key goes down with its line in the log already.
    std::atomic<bool> keyBeforeItsLine{false};
    w.desktop.setOnCall([&](const auto& call) {
        const std::string text = call.text();
        if (text != "keyDown(65)" && text != "keyDown(66)") return;
        const QString line = text == "keyDown(65)" ? QStringLiteral("按下键盘 |a|0")
                                                   : QStringLiteral("按下键盘 |b|0");
        if (!w.messages().contains(line)) keyBeforeItsLine = true;
    });

    constexpr int kReplies = 300, kDatagrams = 150, kPrints = 200;
    Find<QPushButton>(*w.form, "btnReadDEVID")->click();  // its trace comes before its reply's
    std::thread board([&] {
        for (int i = 0; i < kReplies; ++i) {
            w.reply({0x10});
            if (i == kReplies / 2) w.reply({0x24, 3});
            if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread sender([&] {
        QUdpSocket socket;
        for (int i = 0; i < kDatagrams; ++i) {
            const QByteArray d = "d" + QByteArray::number(i);
            socket.writeDatagram(d, QHostAddress::LocalHost, w.udpPort());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    ShowPage(*w.form, "tslua");
    Find<QsciScintilla>(*w.form, "SynEdit1")
        ->setText(QStringLiteral("for i = 0, %1 do myprint('s' .. i) end").arg(kPrints - 1));
    w.form->btnRunLuaClick();
    board.join();
    sender.join();

    const QString set = test::Shown("设置成功", "Set OK");
    const QString got = QStringLiteral("UDP收到数据");
    ASSERT_TRUE(SpinUntil([&] {
        QCoreApplication::processEvents();
        const QStringList m = w.messages();
        return m.count(set) == kReplies && m.count(got) == kDatagrams &&
               m.contains(QStringLiteral("运行结束"));
    }));
    ASSERT_TRUE(SpinUntil([] { return ops::OperationRun::LiveCount() == 0; }));
    const QStringList m = w.messages();
    EXPECT_EQ(w.mirroredMessages(), m);

    // The script's lines and the datagrams each once, in order.
    QStringList prints, datagrams;
    for (int i = 0; i < kPrints; ++i) prints << QStringLiteral("s%1").arg(i);
    for (int i = 0; i < kDatagrams; ++i) datagrams << QStringLiteral("d%1").arg(i);
    EXPECT_EQ(m.filter(QRegularExpression(QStringLiteral("^s\\d+$"))), prints);
    EXPECT_EQ(m.filter(QRegularExpression(QStringLiteral("^d\\d+$"))), datagrams);

    // Each reply's trace before its line; the command's trace before its reply's.
    const QString trace10 = QStringLiteral("R 00  10 ");
    int traces = 0, lines = 0;
    for (const QString& l : m) {
        if (l.startsWith(trace10)) ++traces;
        if (l == set) {
            ASSERT_EQ(++lines, traces);
        }
    }
    const auto first = [&](const QString& head) {
        for (qsizetype i = 0; i < m.size(); ++i)
            if (m[i].startsWith(head)) return i;
        return qsizetype(-1);
    };
    const qsizetype wrote = first(QStringLiteral("W 00  22 "));
    const qsizetype answered = first(QStringLiteral("R 00  22 "));
    ASSERT_GE(wrote, 0);
    EXPECT_GT(answered, wrote);

    // The run in the order the board's request gives, each line before the step after it.
    const std::vector<qsizetype> at =
        Positions(m, {QStringLiteral("执行电脑操作3"), QStringLiteral("脚本线程启动..."),
                      QStringLiteral("开始运行：共2 条指令"), QStringLiteral("按下键盘 |a|0"),
                      QStringLiteral("键盘按下。。65"), QStringLiteral("按下键盘 |b|0"),
                      QStringLiteral("键盘按下。。66"), QStringLiteral("运行结束")});
    for (qsizetype i : at) EXPECT_GE(i, 0);
    EXPECT_EQ(m.count(QStringLiteral("执行电脑操作3")), 1);
    EXPECT_FALSE(keyBeforeItsLine);
    EXPECT_EQ(w.desktop.callTexts(),
              (std::vector<std::string>{"keyDown(65)", "keyUp(65)", "keyDown(66)", "keyUp(66)"}));
}

// A board that takes no more writes: the window's commands return at once, the queue holds
// its bound and the rest are refused with one line; a trigger still starts its run; once the
// board takes writes again the queued commands go out and new ones are taken.
TEST(BoardPath, AStalledBoardNeverBlocksTheWindowNorItsTriggers) {
    Window w;
    test::WriteAll(w.dir.filePath(QStringLiteral("4.txt")), Utf8ToGbk("按下键盘 |a|0\r\n"));
    w.board.stallWrites(true);
    Find<QPushButton>(*w.form, "btnReadDEVID")->click();
    ASSERT_TRUE(SpinUntil([&] { return w.board.heldWrites() == 1; }));  // with the board
    for (int i = 0; i < 500; ++i) Find<QPushButton>(*w.form, "btnReadDEVID")->click();
    const QString refused = test::Shown("命令未发送：设备不再接收命令",
                                        "Command not sent: the board takes no more commands");
    EXPECT_EQ(w.messages().count(refused), 1);

    w.reply({0x24, 4});  // the board's trigger waits for none of it
    ASSERT_TRUE(SpinUntil([&] { return w.messages().contains(QStringLiteral("运行结束")); }));
    EXPECT_TRUE(w.board.traffic().empty());

    w.board.stallWrites(false);
    ASSERT_TRUE(w.board.waitForWrites());
    // One write was with the board, the queue's bound waited behind it.
    EXPECT_EQ(w.board.traffic().size(), device::WriterThread::kMaxQueued + 1);
    Find<QPushButton>(*w.form, "btnReadDEVID")->click();
    ASSERT_TRUE(w.board.waitForWrites());
    EXPECT_EQ(w.board.traffic().size(), device::WriterThread::kMaxQueued + 2);
    EXPECT_EQ(w.messages().count(refused), 1);
}

// The window goes while a board floods it with replies, a run it started sleeps and a write
// is held by the board: every run ends, no thread of the board's outlives the window, and the
// process goes on.
TEST(BoardPath, ClosingDuringAFloodEndsEveryRun) {
    auto w = std::make_unique<Window>();
    test::WriteAll(w->dir.filePath(QStringLiteral("3.txt")), Utf8ToGbk("按下键盘 |a|100\r\n"));
    w->reply({0x24, 3});
    ASSERT_TRUE(
        SpinUntil([&] { return w->messages().contains(QStringLiteral("延时100000毫秒")); }));
    w->board.stallWrites(true);
    Find<QPushButton>(*w->form, "btnReadDEVID")->click();
    std::atomic<bool> flooding{true};
    std::thread board([&] {
        while (flooding) {
            w->reply({0x10});
            w->reply({0x24, 3});
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    w->form->close();
    w->form.reset();
    EXPECT_EQ(ops::OperationRun::LiveCount(), 0);
    flooding = false;
    board.join();
    // Every key that went down went up.
    const std::vector<std::string> calls = w->desktop.callTexts();
    EXPECT_GE(std::count(calls.begin(), calls.end(), "keyDown(65)"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "keyDown(65)"),
              std::count(calls.begin(), calls.end(), "keyUp(65)"));
    w.reset();  // the board, its held write released
}

namespace {

// Once the window is behind, every later reply joins the backlog until the window drains it,
// so a reply never overtakes one before it; of what is shown the latest wins.
TEST(ReplyBacklog, NothingOvertakesAndTheLatestShownWins) {
    using padex::app::ReplyBacklog;
    using padex::app::ReplyUpdate;
    ReplyBacklog backlog;
    ReplyUpdate confirmed{"a", {0x10, 0x01}, {}, {}, {}};
    ReplyUpdate keyCode{"a", {0x23, 0x00, 0x02}, {}, 2, {}};
    ReplyUpdate id{"a", {0x22, 0x00}, QStringLiteral("7"), {}, {}};
    EXPECT_EQ(backlog.offer(confirmed, true), ReplyBacklog::Offer::PostDrain);
    EXPECT_EQ(backlog.offer(keyCode, false), ReplyBacklog::Offer::Taken) << "would overtake";
    EXPECT_EQ(backlog.offer(id, false), ReplyBacklog::Offer::Taken);
    ReplyBacklog::Drained held = backlog.drain();
    ASSERT_EQ(held.replies.size(), 2u) << "the key code reply is for the window alone";
    EXPECT_EQ(held.replies[0].second[0], 0x10);
    EXPECT_EQ(held.replies[1].second[0], 0x22);
    EXPECT_EQ(held.deviceId, QStringLiteral("7"));
    EXPECT_EQ(held.pin, 2);
    EXPECT_EQ(held.lost, 0u);
    ReplyUpdate next{"a", {0x23, 0x00, 0x01}, {}, 1, {}};
    EXPECT_EQ(backlog.offer(next, false), ReplyBacklog::Offer::Post);
    EXPECT_EQ(next.reply.size(), 3u) << "a posted update is left to its caller";
}

}  // namespace
