// The UDP component through a real socket on 127.0.0.1: its calls come from a thread of its
// own, so the test thread never turns an event loop.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QThread>
#include <QUdpSocket>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "udp/UdpDatagramLog.h"

using padex::udp::DatagramQueue;
using padex::udp::UdpDatagramLog;

namespace {

struct Received {
    std::string bytes;
    QString fromIp;
    int port;
};

// A component whose calls are recorded, a gate that can hold its logging thread, and a
// sender on loopback.
struct Fixture {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Received> got;   // under mutex
    std::vector<uint64_t> lost;  // under mutex; the index of got it came after is lostAt
    std::vector<size_t> lostAt;
    bool held = false;  // under mutex: the logging thread waits inside its call
    std::thread::id caller;
    QUdpSocket sender;
    UdpDatagramLog udp;  // last: its threads end before the rest goes

    explicit Fixture(size_t bound = UdpDatagramLog::kMaxQueuedBytes) : udp(nullptr, bound) {
        EXPECT_TRUE(udp.start(
            [this](std::string_view bytes, const QString& ip, int port) {
                std::unique_lock lock(mutex);
                caller = std::this_thread::get_id();
                changed.notify_all();
                changed.wait(lock, [this] { return !held; });
                got.push_back({std::string(bytes), ip, port});
                changed.notify_all();
            },
            [this](uint64_t count) {
                std::lock_guard lock(mutex);
                lost.push_back(count);
                lostAt.push_back(got.size());
                changed.notify_all();
            }))
            << udp.errorString().toStdString();
        EXPECT_NE(udp.localPort(), 0);
        EXPECT_TRUE(sender.bind(QHostAddress::LocalHost, 0));
    }
    ~Fixture() { hold(false); }
    void hold(bool on) {
        std::lock_guard lock(mutex);
        held = on;
        changed.notify_all();
    }
    bool send(const std::string& bytes) {
        return sender.writeDatagram(bytes.data(), qint64(bytes.size()), QHostAddress::LocalHost,
                                    udp.localPort()) == qint64(bytes.size());
    }
    // Waits until n datagrams and losses have arrived together (generous timeout).
    bool waitFor(size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] {
            uint64_t total = got.size();
            for (const uint64_t l : lost) total += l;
            return total >= n;
        });
    }
};

}  // namespace

TEST(UdpDatagramLog, DeliversEachDatagramWithSenderAndBytesOffTheCallersThread) {
    Fixture f;
    const std::string big(3000, 'x');
    const std::string withZero("ab\0cd", 5);
    for (const std::string& d : {std::string("hello"), std::string(), withZero, big})
        ASSERT_TRUE(f.send(d));
    ASSERT_TRUE(f.waitFor(4));
    std::lock_guard lock(f.mutex);
    ASSERT_EQ(f.got.size(), 4u);
    const std::vector<std::string> expected = {"hello", "", withZero,
                                               big.substr(0, UdpDatagramLog::kMaxRead)};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(f.got[i].bytes, expected[i]) << i;
        EXPECT_EQ(f.got[i].fromIp, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(f.got[i].port, f.sender.localPort());
    }
    EXPECT_NE(f.caller, std::this_thread::get_id());
    EXPECT_TRUE(f.lost.empty());
    const uint16_t port = f.udp.localPort();
    EXPECT_TRUE(f.udp.start({}));  // a second start changes nothing
    EXPECT_EQ(f.udp.localPort(), port);
}

// While the logging thread is held, datagrams wait in the queue up to its bound, in order;
// the rest are counted once, after the last one that fitted, and nothing is lost uncounted.
TEST(UdpDatagramLog, AFloodWhileTheLogIsHeldIsBoundedAndCounted) {
    constexpr size_t kBound = 64 << 10;
    Fixture f(kBound);
    const std::string payload(1000, 'p');
    const int fit = int((kBound - DatagramQueue::kBatchCost) /
                        (payload.size() + 8 + DatagramQueue::kEntryCost));
    f.hold(true);
    ASSERT_TRUE(f.send("first"));  // the logging thread waits inside this one's call
    std::unique_lock lock(f.mutex);
    ASSERT_TRUE(f.changed.wait_for(lock, std::chrono::seconds(30),
                                   [&] { return f.caller != std::thread::id(); }));
    lock.unlock();
    const int sent = fit * 3;
    for (int i = 0; i < sent; ++i) {
        ASSERT_TRUE(f.send(std::to_string(100000 + i) + payload));
        if (i % 16 == 15) QThread::usleep(200);  // so that the kernel's buffer never overflows
    }
    QThread::msleep(300);  // the drain thread takes what the kernel holds
    EXPECT_LE(f.udp.queuedBytes(), kBound + DatagramQueue::kBatchCost);
    f.hold(false);
    ASSERT_TRUE(f.waitFor(size_t(sent) + 1));

    lock.lock();
    ASSERT_EQ(f.lost.size(), 1u);
    const size_t logged = f.got.size() - 1;
    EXPECT_EQ(f.lostAt[0], f.got.size());  // the count comes after every datagram logged
    EXPECT_EQ(logged + f.lost[0], size_t(sent));
    EXPECT_GT(logged, size_t(fit) / 2);
    EXPECT_LE(logged, size_t(fit) + 1);
    for (size_t i = 0; i < logged; ++i)  // the first ones, in order
        ASSERT_EQ(f.got[i + 1].bytes, std::to_string(100000 + i) + payload) << i;
    lock.unlock();
    EXPECT_EQ(f.udp.queuedBytes(), 0u);
}

// Below the bound nothing is lost, however long the logging thread is held.
TEST(UdpDatagramLog, DatagramsArrivingWhileTheLogIsHeldKeepTheirOrder) {
    Fixture f;
    f.hold(true);
    const int n = 2000;
    for (int i = 0; i < n; ++i) ASSERT_TRUE(f.send(std::to_string(i)));
    QThread::msleep(200);
    f.hold(false);
    ASSERT_TRUE(f.waitFor(n));
    std::lock_guard lock(f.mutex);
    EXPECT_TRUE(f.lost.empty());
    ASSERT_EQ(f.got.size(), size_t(n));
    for (int i = 0; i < n; ++i) ASSERT_EQ(f.got[size_t(i)].bytes, std::to_string(i));
}

// The component's end waits for a call being made and makes no further one, with datagrams
// still queued.
TEST(UdpDatagramLog, DestructionEndsTheThreadsWithDatagramsQueued) {
    std::atomic<int> calls{0};
    {
        UdpDatagramLog udp;
        ASSERT_TRUE(udp.start([&](std::string_view, const QString&, int) {
            ++calls;
            QThread::msleep(20);
        }));
        QUdpSocket sender;
        for (int i = 0; i < 200; ++i)
            sender.writeDatagram("x", 1, QHostAddress::LocalHost, udp.localPort());
        while (calls == 0) QThread::msleep(1);
    }
    const int after = calls;
    QThread::msleep(50);
    EXPECT_EQ(calls, after);
    EXPECT_LT(after, 200);
}
