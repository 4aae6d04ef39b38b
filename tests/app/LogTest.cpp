// What reaches the activity log and how the window shows it, under floods: the bounds of the
// model, the memo and the UDP queue, long lines in the memo and in the operation list, and
// datagrams that try to start lines of their own, logged off the GUI thread.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QUdpSocket>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "app/ActivityLog.h"
#include "app/QueuedLog.h"
#include "app/ShownText.h"
#include "app/Unit1.h"
#include "base/Gbk.h"
#include "tests/app/FindControl.h"
#include "tests/support/Files.h"
#include "udp/UdpDatagramLog.h"

using namespace padex;
using namespace padex::app;

namespace {

struct Window {
    QTemporaryDir dir;
    QStringList mirrored;  // every line whole, as the demo build's mirror file gets it
    std::unique_ptr<TForm1> form;

    Window() {
        Form1Services s;
        s.exeDir = dir.path() + "/";
        s.messageBox = [](const QString&, const QString&) {};
        s.logMirror = [this](const QString& line) { mirrored << line; };
        form = std::make_unique<TForm1>(s);
        form->Memo1DblClick();  // start-up lines out of the way
        mirrored.clear();
    }
    ActivityLog& log() const { return const_cast<ActivityLog&>(form->activityLog()); }
    QTextDocument* memo() const { return Find<QPlainTextEdit>(*form, "Memo1")->document(); }
    QString lastShown() const { return memo()->lastBlock().text(); }
    static QString Message(const QString& line) { return line.section(QStringLiteral(": "), 1); }
};

// The shown form of a line longer than kMaxShownChars: its head, then a mark.
void ExpectCut(const QString& shown, const QString& whole) {
    EXPECT_LT(shown.size(), kMaxShownChars + 40);
    EXPECT_TRUE(shown.startsWith(whole.left(kMaxShownChars)));
    EXPECT_TRUE(shown.contains(QString::number(whole.size() - kMaxShownChars)))
        << shown.mid(kMaxShownChars).toStdString();
}

}  // namespace

TEST(ActivityLog, CtrlZTakesNoLinesOutOfTheLog) {
    Window w;
    w.form->show();
    for (int batch = 0; batch < 3; ++batch) {
        for (int i = 0; i < 5; ++i) w.form->Log(QStringLiteral("line %1.%2").arg(batch).arg(i));
        w.log().flush();
    }
    const QString before = Find<QPlainTextEdit>(*w.form, "Memo1")->toPlainText();
    Find<QPlainTextEdit>(*w.form, "Memo1")->setFocus();
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(Find<QPlainTextEdit>(*w.form, "Memo1"), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Find<QPlainTextEdit>(*w.form, "Memo1")->toPlainText(), before);
    EXPECT_EQ(w.memo()->blockCount(), 15);
}

// Floods of lines of one length: the model keeps whole lines within its character bound, the
// memo shows cut lines within its own, whether the memo takes them in one batch or in many.
TEST(ActivityLog, FloodsStayWithinTheBoundsOfModelAndMemo) {
    struct Flood {
        const char* what;
        int lineChars;
        int lines;
        int flushEvery;  // 0: one batch at the end
    };
    const Flood floods[] = {
        {"2 KB lines, as a datagram flood gives", 2048, 12'000, 500},
        {"2 KB lines in one batch", 2048, 12'000, 0},
        {"20,000-character lines, shown cut", 20'000, 1'500, 50},
    };
    for (const Flood& f : floods) {
        SCOPED_TRACE(f.what);
        Window w;
        const qint64 before = w.log().totalAppended();
        QString newest;
        for (int i = 0; i < f.lines; ++i) {
            newest = QString::number(i).leftJustified(f.lineChars, QLatin1Char('x'));
            w.form->Log(newest);
            if (f.flushEvery && i % f.flushEvery == 0) w.log().flush();
        }
        w.log().flush();

        const auto& lines = w.log().lines();
        qsizetype sum = 0;
        for (const QString& l : lines) sum += l.size();
        EXPECT_EQ(w.log().chars(), sum);
        EXPECT_LE(sum, ActivityLog::kMaxChars);
        EXPECT_LT(lines.size(), size_t(f.lines));  // the oldest fell off
        EXPECT_EQ(Window::Message(lines.back()), newest);
        EXPECT_EQ(w.log().totalAppended() - before, f.lines);

        EXPECT_LE(w.memo()->characterCount(), ActivityLog::kMaxMemoChars + ActivityLog::kTrimChars);
        EXPECT_EQ(w.lastShown(), ShownLine(lines.back()));
    }
}

// More lines in one batch than the memo lays out at once (a flood of datagrams): the memo
// takes the newest of them, the model and the mirror keep every one.
TEST(ActivityLog, ABatchBeyondItsBoundShowsItsNewestLinesAndKeepsThemAll) {
    Window w;
    const int lines = 3 * ActivityLog::kMaxBatchLines;
    for (int i = 0; i < lines; ++i) w.form->Log(QStringLiteral("line %1").arg(i));
    w.log().flush();
    EXPECT_EQ(w.memo()->blockCount(), ActivityLog::kMaxBatchLines);
    EXPECT_EQ(Window::Message(w.memo()->firstBlock().text()),
              QStringLiteral("line %1").arg(lines - ActivityLog::kMaxBatchLines));
    EXPECT_EQ(Window::Message(w.lastShown()), QStringLiteral("line %1").arg(lines - 1));
    EXPECT_EQ(w.log().lines().size(), size_t(lines));
    EXPECT_EQ(w.mirrored.size(), lines);
}

// A long line costs the memo only what it shows of it; the model and the mirror keep it
// whole, and the lines after it show as usual.
TEST(ActivityLog, LongLinesShowCutAndStayWholeInTheModel) {
    Window w;
    const QString megabyte(1 << 20, QLatin1Char('m'));
    w.form->Log(megabyte);
    ShowPage(*w.form, "tslua");
    Find<QsciScintilla>(*w.form, "SynEdit1")
        ->setText(QStringLiteral("myprint(string.rep('p', 10000000))"));
    w.form->btnRunLuaClick();
    w.form->Log(QStringLiteral("after"));
    w.log().flush();

    const auto& lines = w.log().lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Window::Message(lines[0]), megabyte);
    EXPECT_EQ(Window::Message(lines[1]), QString(10'000'000, QLatin1Char('p')));
    EXPECT_EQ(w.mirrored, QStringList(lines.begin(), lines.end()));

    ASSERT_EQ(w.memo()->blockCount(), 3);
    ExpectCut(w.memo()->firstBlock().text(), lines[0]);
    ExpectCut(w.memo()->firstBlock().next().text(), lines[1]);
    EXPECT_EQ(w.lastShown(), lines[2]);
}

TEST(ShownText, CutsLongLinesOfTextAndOfGbkBytes) {
    EXPECT_EQ(ShownLine(QStringLiteral("short")), QStringLiteral("short"));
    const QString exact(kMaxShownChars, QLatin1Char('e'));
    EXPECT_EQ(ShownLine(exact), exact);

    struct Case {
        const char* what;
        std::string bytes;
        QString head;  // the shown characters before the mark
        size_t leftOutBytes;
    };
    const std::string zhong = Utf8ToGbk("中");  // two bytes
    std::string gbk;
    for (int i = 0; i < 5'000'000; ++i) gbk += zhong;
    const Case cases[] = {
        {"short GBK", Utf8ToGbk("按下键盘 |a|1"), QStringLiteral("按下键盘 |a|1"), 0},
        {"two-byte characters within the limit", std::string(gbk, 0, 2 * 4000),
         QString(4000, QChar(0x4E2D)), 0},
        {"20 MB of single bytes", std::string(20 << 20, 'k'), QString(kMaxShownChars, 'k'),
         size_t(20 << 20) - size_t(kMaxShownChars)},
        {"10 MB of two-byte characters", gbk, QString(kMaxShownChars, QChar(0x4E2D)),
         gbk.size() - size_t(2 * kMaxShownChars)},
        {"a two-byte character across the limit",
         std::string(kMaxShownChars - 1, 'a') + zhong + std::string(10, 'b'),
         QString(kMaxShownChars - 1, 'a') + QChar(0x4E2D), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString shown = ShownGbkLine(c.bytes);
        if (c.leftOutBytes == 0) {
            EXPECT_EQ(shown, c.head);
            continue;
        }
        EXPECT_EQ(shown.left(c.head.size()), c.head);
        const QString mark = shown.mid(c.head.size());
        EXPECT_TRUE(mark.contains(QString::number(c.leftOutBytes))) << mark.toStdString();
        EXPECT_LT(mark.size(), 40);
    }
}

// The operation list shows a long line cut but keeps its bytes: saved, the file is the one
// that was loaded.
TEST(OperationListDisplay, LongLinesShowCutAndSaveWhole) {
    const std::string zhong = Utf8ToGbk("中");
    std::string wide;
    for (int i = 0; i < 5'000'000; ++i) wide += zhong;
    const std::string lines[] = {
        "按下键盘 |" + std::string(15 << 20, 'k') + "|1",  // near the bound of a list file
        Utf8ToGbk("运行程序 |") + wide + "|2",
    };
    for (const std::string& line : lines) {
        Window w;
        const QString in = w.dir.path() + "/in.txt", out = w.dir.path() + "/out.txt";
        test::WriteAll(in, line + "\r\n" + Utf8ToGbk("按下键盘 |a|1") + "\r\n");
        w.form->LoadOperationList(in);
        ASSERT_EQ(Find<QListWidget>(*w.form, "ListBox1")->count(), 2);
        const QString shown = Find<QListWidget>(*w.form, "ListBox1")->item(0)->text();
        EXPECT_LT(shown.size(), kMaxShownChars + 40);
        EXPECT_EQ(shown.left(kMaxShownChars), GbkToQString(line).left(kMaxShownChars));
        EXPECT_EQ(Find<QListWidget>(*w.form, "ListBox1")->item(1)->text(),
                  QStringLiteral("按下键盘 |a|1"));
        w.form->SaveOperationList(out);
        EXPECT_EQ(test::ReadAll(out), test::ReadAll(in));
    }
}

// A window whose log mirror the test can hold: the UDP component's logging thread then waits
// inside its first line, as it would behind a log that cannot keep up.
struct HeldWindow {
    QTemporaryDir dir;
    std::mutex mutex;
    std::condition_variable changed;
    QStringList mirrored;  // under mutex
    bool held = false;     // under mutex
    std::unique_ptr<TForm1> form;

    HeldWindow() {
        Form1Services s;
        s.exeDir = dir.path() + "/";
        s.messageBox = [](const QString&, const QString&) {};
        s.logMirror = [this](const QString& line) {
            std::unique_lock lock(mutex);
            mirrored << line;
            changed.notify_all();
            changed.wait(lock, [this] { return !held; });
        };
        form = std::make_unique<TForm1>(s);
        std::lock_guard lock(mutex);
        mirrored.clear();
    }
    ~HeldWindow() { hold(false); }
    void hold(bool on) {
        std::lock_guard lock(mutex);
        held = on;
        changed.notify_all();
    }
    udp::UdpDatagramLog* udp() const {
        return form->findChild<udp::UdpDatagramLog*>(QStringLiteral("NMUDP1"));
    }
    // Waits, without turning the GUI thread's event loop, until the mirror's last line
    // matches; false once no line came for a minute. A flood's lines take as long as the
    // machine needs (minutes under wine on a loaded machine): only a log that stopped fails.
    bool waitForLast(const QRegularExpression& last) {
        std::unique_lock lock(mutex);
        for (;;) {
            const qsizetype seen = mirrored.size();
            if (changed.wait_for(lock, std::chrono::seconds(60), [&] {
                    return !mirrored.isEmpty() && Window::Message(mirrored.back()).contains(last);
                }))
                return true;
            if (mirrored.size() == seen) return false;
        }
    }
    // The mirror's size and its last lines, for a failure's message.
    std::string tail() {
        std::lock_guard lock(mutex);
        QString text = QStringLiteral("%1 lines, the last:").arg(mirrored.size());
        for (qsizetype i = std::max<qsizetype>(0, mirrored.size() - 3); i < mirrored.size(); ++i)
            text += QLatin1Char('\n') + mirrored[i].left(80);
        return text.toStdString();
    }
};

// A datagram is one log line whatever it holds: a sender cannot start a time-stamped line.
// The lines reach the log while the GUI thread does nothing but wait.
TEST(UdpLog, LineBreaksInADatagramShowEscaped) {
    Window w;
    const uint16_t port =
        w.form->findChild<udp::UdpDatagramLog*>(QStringLiteral("NMUDP1"))->localPort();
    const std::pair<std::string, QString> cases[] = {
        {"one\r\n2021-7-9 14:03:05: forged", QStringLiteral("one\\r\\n2021-7-9 14:03:05: forged")},
        {"\n", QStringLiteral("\\n")},
        {"a\rb\n\nc", QStringLiteral("a\\rb\\n\\nc")},
        {Utf8ToGbk("中\r\n文"), QStringLiteral("中\\r\\n文")},
    };
    QUdpSocket sender;
    for (const auto& c : cases)
        sender.writeDatagram(c.first.data(), qint64(c.first.size()), QHostAddress::LocalHost, port);
    QDeadlineTimer deadline(20000);
    while (w.log().lines().size() < 8 && !deadline.hasExpired()) QThread::msleep(5);
    w.log().flush();
    const auto& lines = w.log().lines();
    ASSERT_EQ(lines.size(), 8u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Window::Message(lines[2 * i + 1]), cases[i].second);
    EXPECT_EQ(w.memo()->blockCount(), 8);
}

// Datagrams that arrive while the log is held wait within the queue's bound; the rest are
// counted, and the count is logged after the datagrams that did fit.
TEST(UdpLog, AFloodWhileTheLogIsHeldIsBoundedAndCounted) {
    HeldWindow w;
    udp::UdpDatagramLog* component = w.udp();
    // 2 KB datagrams, half again as many bytes as the queue's bound.
    const int fit = int(udp::UdpDatagramLog::kMaxQueuedBytes /
                        (udp::UdpDatagramLog::kMaxRead + udp::DatagramQueue::kEntryCost));
    const int sent = fit * 3 / 2;
    const std::string datagram(udp::UdpDatagramLog::kMaxRead, 'd');
    QUdpSocket sender;
    w.hold(true);
    sender.writeDatagram("first", 5, QHostAddress::LocalHost, component->localPort());
    ASSERT_TRUE(w.waitForLast(QRegularExpression(QStringLiteral("^UDP收到数据$"))));
    int accepted = 0;  // by the sending side
    // Until the drain thread has taken all that was sent (the first datagram with them).
    const auto taken = [&] {
        QDeadlineTimer deadline(60000);
        while (component->takenCount() < uint64_t(accepted) + 1 && !deadline.hasExpired())
            QThread::usleep(100);
        return component->takenCount() == uint64_t(accepted) + 1;
    };
    for (int i = 0; i < sent; ++i) {
        accepted += sender.writeDatagram(datagram.data(), qint64(datagram.size()),
                                         QHostAddress::LocalHost, component->localPort()) > 0;
        // So that the system's buffer never overflows, however slowly the drain thread runs.
        if (i % 32 == 31) {
            ASSERT_TRUE(taken()) << i;
        }
    }
    ASSERT_TRUE(taken());  // none left to arrive after the release
    EXPECT_LE(component->queuedBytes(),
              udp::UdpDatagramLog::kMaxQueuedBytes + udp::DatagramQueue::kBatchCost);
    w.hold(false);

    const QRegularExpression dropped(QStringLiteral("UDP: (\\d+) datagrams dropped"));
    ASSERT_TRUE(w.waitForLast(dropped)) << w.tail();
    std::lock_guard lock(w.mutex);
    const int lost = dropped.match(Window::Message(w.mirrored.back())).captured(1).toInt();
    const int logged =
        int(w.mirrored.filter(QRegularExpression(QStringLiteral(": UDP收到数据$"))).size()) - 1;
    EXPECT_GT(lost, 0);
    EXPECT_GT(logged, fit / 2);
#ifdef _WIN32
    EXPECT_LE(logged + lost, accepted);  // Winsock counts nothing its own buffer dropped
#else
    EXPECT_EQ(logged + lost, accepted);  // the kernel's losses counted as well
#endif
    EXPECT_EQ(w.mirrored.size(), 2 * (logged + 1) + 1);  // one drop line, last
    EXPECT_EQ(component->queuedBytes(), 0u);
}

// Another thread logs without pause while datagrams arrive: each datagram's heading is
// followed at once by its text, in the log and in the mirror.
TEST(UdpLog, ADatagramsTwoLinesStayTogetherBesideAFloodFromAnotherThread) {
    HeldWindow w;
    std::atomic<bool> stop{false};
    std::atomic<int> flooded{0};
    std::thread flood([&] {
        while (!stop) {
            w.form->Log(QStringLiteral("flood"));
            if (++flooded % 16 == 0) QThread::usleep(20);
        }
    });
    struct Join {
        std::atomic<bool>& stop;
        std::thread& thread;
        void end() {
            stop = true;
            if (thread.joinable()) thread.join();
        }
        ~Join() { end(); }
    } join{stop, flood};
    // One datagram at a time, each sent once the one before is logged and the flood has
    // logged after it.
    constexpr int kDatagrams = 300;
    QUdpSocket sender;
    qsizetype scanned = 0;
    const auto logged = [&](const QString& text) {  // under w.mutex
        for (; scanned < w.mirrored.size(); ++scanned)
            if (Window::Message(w.mirrored[scanned]) == text) return true;
        return false;
    };
    for (int i = 0; i < kDatagrams; ++i) {
        const QByteArray text = "d" + QByteArray::number(i);
        sender.writeDatagram(text, QHostAddress::LocalHost, w.udp()->localPort());
        {
            std::unique_lock lock(w.mutex);
            ASSERT_TRUE(w.changed.wait_for(lock, std::chrono::seconds(30),
                                           [&] { return logged(QString::fromLatin1(text)); }))
                << "datagram " << i << " not logged";
        }
        const int seen = flooded;
        while (flooded < seen + 2) std::this_thread::yield();
    }
    join.end();
    // The log's model may have let the oldest lines go (the flood is long): there the
    // datagrams are checked from the first one it still holds.
    const auto together = [&](const auto& lines, bool whole, const char* where) {
        int first = -1;
        int datagrams = 0;
        int between = 0;  // runs of flood lines after a datagram: the flood did interleave
        bool afterDatagram = false;
        for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
            const QString message = Window::Message(lines[i]);
            if (message == QStringLiteral("UDP收到数据")) {
                ASSERT_LT(i + 1, qsizetype(lines.size())) << where;
                const QString text = Window::Message(lines[i + 1]);
                if (first < 0) first = text.mid(1).toInt();
                ASSERT_EQ(text, QStringLiteral("d%1").arg(first + datagrams))
                    << where << " line " << i;
                ++datagrams;
                ++i;
                afterDatagram = true;
            } else if (afterDatagram && message == QStringLiteral("flood")) {
                ++between;
                afterDatagram = false;
            }
        }
        if (whole) {
            EXPECT_EQ(first, 0) << where;
        }
        EXPECT_EQ(first + datagrams, kDatagrams) << where;
        EXPECT_EQ(between, datagrams) << where;
    };
    std::lock_guard lock(w.mutex);
    together(w.mirrored, true, "mirror");
    together(w.form->activityLog().lines(), false, "log");
}

// Threads that log through the queued log while the GUI thread is busy: at most its bound
// waits, each thread's lines keep their order, and one line after them counts the rest.
TEST(QueuedLog, AFloodFromThreadsIsBoundedAndItsLossCounted) {
    Window w;
    QueuedLog queued;
    queued.setWindow(w.form.get());
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 3000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&queued, t] {
            for (int i = 0; i < kLinesEach; ++i) queued.log(QStringLiteral("t%1 %2").arg(t).arg(i));
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(queued.pending(), QueuedLog::kMaxPending);
    // A pair that no longer fits is dropped whole.
    const QString pair[] = {QStringLiteral("first"), QStringLiteral("second")};
    queued.logLines(pair);

    QCoreApplication::sendPostedEvents(&queued);
    w.log().flush();
    std::deque<QString> lines = w.log().lines();
    ASSERT_EQ(lines.size(), QueuedLog::kMaxPending + 1);
    const int dropped = kThreads * kLinesEach + 2 - int(QueuedLog::kMaxPending);
    EXPECT_EQ(Window::Message(lines.back()), DroppedLinesText(uint64_t(dropped)));
    int next[kThreads] = {};
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const QStringList parts = Window::Message(lines[i]).split(QLatin1Char(' '));
        ASSERT_EQ(parts.size(), 2) << lines[i].toStdString();
        const int t = parts[0].mid(1).toInt();
        const int n = parts[1].toInt();
        EXPECT_GE(n, next[t]) << "thread " << t << " out of order";
        next[t] = n + 1;
    }
    EXPECT_EQ(queued.pending(), 0u);

    // Once drained, lines pass again, the pair whole, and the count starts anew.
    queued.logLines(pair);
    QCoreApplication::sendPostedEvents(&queued);
    w.log().flush();
    lines = w.log().lines();
    ASSERT_EQ(lines.size(), QueuedLog::kMaxPending + 3);
    EXPECT_EQ(Window::Message(lines[lines.size() - 2]), pair[0]);
    EXPECT_EQ(Window::Message(lines.back()), pair[1]);
}
