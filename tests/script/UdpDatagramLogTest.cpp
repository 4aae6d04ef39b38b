// The UDP component through a real socket on 127.0.0.1.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QThread>
#include <QUdpSocket>
#include <string>
#include <vector>

#include "script/UdpDatagramLog.h"

using padex::script::UdpDatagramLog;

namespace {

// Sends real datagrams over loopback and checks the length, sender address, port and bytes the
// component hands its handler. The fixture's handler calls ReadBuffer while its datagram is being
// delivered and appends the result to a list that the tests read without a lock. Tests therefore
// send first and then spin the Qt event loop until enough entries have arrived or a deadline
// passes.
struct Received {
    int numberBytes;
    QString fromIp;
    int port;
    std::string bytes;  // what ReadBuffer gave
};

// A component whose handler records every call, and a sender on loopback.
struct Fixture {
    UdpDatagramLog udp;
    std::vector<Received> got;
    QUdpSocket sender;

    // The handler captures this, so a fixture has to stay where it was built. Binding the sender
    // here fixes its port before the first send, which lets a test compare it with the reported
    // one.
    Fixture() {
        EXPECT_TRUE(udp.start([this](int n, const QString& ip, int port) {
            std::string buffer(size_t(n), '\0');
            const int read = udp.ReadBuffer(buffer.data(), n);
            // ReadBuffer can return -1, which would turn into a huge size_t in resize; clamping to
            // 0 records an empty string instead.
            buffer.resize(size_t(std::max(read, 0)));
            got.push_back({n, ip, port, buffer});
        })) << udp.errorString().toStdString();
        EXPECT_NE(udp.localPort(), 0);
        EXPECT_TRUE(sender.bind(QHostAddress::LocalHost, 0));
    }
    void send(const std::string& bytes) {
        ASSERT_EQ(sender.writeDatagram(bytes.data(), qint64(bytes.size()), QHostAddress::LocalHost,
                                       udp.localPort()),
                  qint64(bytes.size()));
    }
    // Spins the event loop until n datagrams arrived (generous timeout).
    bool waitFor(size_t n) {
        QDeadlineTimer deadline(20000);
        while (got.size() < n && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return got.size() >= n;
    }
};

}  // namespace

TEST(UdpDatagramLog, DeliversEachDatagramWithSenderAndBytes) {
    Fixture f;
    const std::string big(3000, 'x');
    // The explicit length keeps all five bytes; built from the literal alone, the string would end
    // at the zero byte as "ab".
    const std::string withZero("ab\0cd", 5);
    for (const std::string& d : {std::string("hello"), std::string(), withZero, big}) f.send(d);
    ASSERT_TRUE(f.waitFor(4));
    ASSERT_EQ(f.got.size(), 4u);
    // The big datagram is expected cut to kMaxRead, and the reported length must be the cut one
    // too, not the 3000 sent.
    const std::vector<std::string> expected = {"hello", "", withZero,
                                               big.substr(0, UdpDatagramLog::kMaxRead)};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(f.got[i].bytes, expected[i]) << i;
        EXPECT_EQ(f.got[i].numberBytes, int(expected[i].size())) << i;
        EXPECT_EQ(f.got[i].fromIp, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(f.got[i].port, f.sender.localPort());
    }
}

TEST(UdpDatagramLog, ReadBufferStaysInsideTheCallersBuffer) {
    UdpDatagramLog udp;
    std::string first;
    int read = 0;
    char small[4] = {0, 0, 0, 0};
    ASSERT_TRUE(udp.start([&](int n, const QString&, int) {
        EXPECT_EQ(n, 6);
        // Three of the six bytes are asked for, so small[3] must keep its 0; the final comparison
        // covers all four bytes for that reason.
        read = udp.ReadBuffer(small, 3);  // less room than the datagram needs
    }));
    const uint16_t port = udp.localPort();
    // The empty handler passed here must not replace the first one, which still has to set read
    // below.
    EXPECT_TRUE(udp.start({}));  // a second start changes nothing
    EXPECT_EQ(udp.localPort(), port);
    EXPECT_EQ(udp.ReadBuffer(small, 1), -1);  // no datagram being delivered

    QUdpSocket sender;
    sender.writeDatagram("abcdef", 6, QHostAddress::LocalHost, port);
    QDeadlineTimer deadline(20000);
    while (read == 0 && !deadline.hasExpired()) QCoreApplication::processEvents();
    EXPECT_EQ(read, 3);
    EXPECT_EQ(std::string(small, 4), std::string("abc\0", 4));
}

TEST(UdpDatagramLog, DatagramsArrivingWhileTheGuiIsBusyKeepTheirOrder) {
    Fixture f;
    const int n = 2000;
    for (int i = 0; i < n; ++i) f.send(std::to_string(i));
    QThread::msleep(200);  // the GUI thread busy; the drain thread keeps reading
    ASSERT_TRUE(f.waitFor(n));
    // ASSERT ends the test at the first datagram out of order, rather than reporting each one
    // after it.
    for (int i = 0; i < n; ++i) ASSERT_EQ(f.got[size_t(i)].bytes, std::to_string(i));
}
