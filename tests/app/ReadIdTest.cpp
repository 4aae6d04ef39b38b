// `--read-id`: another process's request reaches the running instance over its local socket.
// The caller runs on a thread of its own here, as it would be a process of its own, while the
// instance's event loop turns.
#include <gtest/gtest.h>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <vector>

#include "platform/ReadIdChannel.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace padex::platform;

namespace {

constexpr int kWaitMs = 5000;

struct Channel {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("padex-config.socket"));
};

// Forwards on a thread and turns the event loop until it returns.
bool Forward(const QString& path, QString* problem = nullptr,
             const char* request = kReadIdRequest) {
    auto done = std::async(std::launch::async,
                           [&] { return ForwardRequest(path, request, problem, 2000); });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        kWaitMs));
    return done.get();
}

// A read-ID request and a second start's restore request each reach the instance as their
// own signal, once per call.
TEST(ReadIdChannel, RequestReachesTheRunningInstanceOncePerCall) {
    Channel c;
    ReadIdServer server(c.path);
    ASSERT_TRUE(server.listen()) << server.problem().toStdString();
    QSignalSpy requested(&server, &ReadIdServer::readIdRequested);
    QSignalSpy restore(&server, &ReadIdServer::restoreRequested);
    EXPECT_TRUE(Forward(c.path));
    EXPECT_TRUE(Forward(c.path));
    EXPECT_TRUE(Forward(c.path, nullptr, kRestoreRequest));
    EXPECT_EQ(requested.count(), 2);
    EXPECT_EQ(restore.count(), 1);
}

TEST(ReadIdChannel, WithoutAnInstanceTheCallerSaysSo) {
    Channel c;
    QString problem;
    EXPECT_FALSE(Forward(c.path, &problem));
    EXPECT_TRUE(problem.contains(c.path)) << problem.toStdString();
}

// A second instance leaves the socket to the first; a socket left by an instance that ended
// abruptly is taken over.
TEST(ReadIdChannel, SecondInstanceStaysOffAndStaleSocketIsTakenOver) {
    Channel c;
    {
        ReadIdServer first(c.path);
        ASSERT_TRUE(first.listen());
        ReadIdServer second(c.path);
        EXPECT_FALSE(second.listen());
        EXPECT_TRUE(second.problem().contains(QStringLiteral("another instance")));
        QSignalSpy firstAsked(&first, &ReadIdServer::readIdRequested);
        EXPECT_TRUE(Forward(c.path));
        EXPECT_EQ(firstAsked.count(), 1);
    }
    QFile stale(c.path);  // a plain file where the socket was: nobody answers there
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    ReadIdServer next(c.path);
    ASSERT_TRUE(next.listen()) << next.problem().toStdString();
    QSignalSpy asked(&next, &ReadIdServer::readIdRequested);
    EXPECT_TRUE(Forward(c.path));
    EXPECT_EQ(asked.count(), 1);
}

// Callers that send rubbish, too much or nothing get no read, never more than the bound of
// connections is held, and the instance still serves a real request afterwards.
TEST(ReadIdChannel, FloodOfBadCallersIsBoundedAndTurnedAway) {
    Channel c;
    ReadIdServer server(c.path);
    ASSERT_TRUE(server.listen());
    QSignalSpy requested(&server, &ReadIdServer::readIdRequested);
    int most = 0;
    std::vector<std::unique_ptr<QLocalSocket>> callers;
    for (int i = 0; i < 40; ++i) {
        auto s = std::make_unique<QLocalSocket>();
        s->connectToServer(c.path);
        if (i % 3 == 0) s->write(QByteArray(1 << 20, 'x'));  // a megabyte of rubbish
        if (i % 3 == 1) s->write("read-ix\n");
        callers.push_back(std::move(s));  // the rest stay silent
        QCoreApplication::processEvents();
        most = std::max(most, server.clients());
    }
    QTest::qWait(200);
    most = std::max(most, server.clients());
    EXPECT_LE(most, ReadIdServer::kMaxClients);
    EXPECT_EQ(requested.count(), 0);
    // The silent ones are dropped after their time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.clients() == 0; },
                                ReadIdServer::kRequestTimeoutMs + kWaitMs));
    callers.clear();
    EXPECT_TRUE(Forward(c.path));
    EXPECT_EQ(requested.count(), 1);
}

// Same-user callers that only hold connections open (and open new ones as theirs are
// dropped) cannot keep a real caller out: the newcomer takes the oldest idle caller's slot.
TEST(ReadIdChannel, IdleCallersCannotStarveARealCaller) {
    Channel c;
    ReadIdServer server(c.path);
    ASSERT_TRUE(server.listen());
    QSignalSpy requested(&server, &ReadIdServer::readIdRequested);
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int round = 0; round < 3; ++round) {
        idle.clear();
        for (int i = 0; i < ReadIdServer::kMaxClients; ++i) {
            idle.push_back(std::make_unique<QLocalSocket>());
            idle.back()->connectToServer(c.path);
            ASSERT_TRUE(idle.back()->waitForConnected(kWaitMs));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.clients() == ReadIdServer::kMaxClients; },
                                    kWaitMs));
        EXPECT_TRUE(Forward(c.path)) << "round " << round;
        EXPECT_LE(server.clients(), ReadIdServer::kMaxClients);
    }
    EXPECT_EQ(requested.count(), 3);
}

#ifdef _WIN32
// A pipe of this name that another program made first (here busy with a caller of its own,
// so nobody answers the probe) is not joined: our instance would sit beside the other's, and
// a caller could reach either.
TEST(ReadIdChannel, APipeMadeFirstByAnotherProgramIsNotJoined) {
    Channel c;
    const std::wstring name = L"\\\\.\\pipe\\" + c.path.toStdWString();
    const HANDLE other = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                          PIPE_UNLIMITED_INSTANCES, 512, 512, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    const HANDLE taken = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(taken, INVALID_HANDLE_VALUE);
    // Whether this system keeps the first instance's promise at all (wine 8 does not).
    const HANDLE second =
        CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                         PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES, 512, 512, 0, nullptr);
    if (second != INVALID_HANDLE_VALUE) {
        CloseHandle(second);
        CloseHandle(taken);
        CloseHandle(other);
        GTEST_SKIP() << "this system makes a first instance of a pipe that exists";
    }
    {
        ReadIdServer server(c.path);
        EXPECT_FALSE(server.listen());
        EXPECT_TRUE(server.problem().contains(QStringLiteral("another program")))
            << server.problem().toStdString();
    }
    CloseHandle(taken);
    CloseHandle(other);
    ReadIdServer after(c.path);  // gone: the name is ours to take
    EXPECT_TRUE(after.listen()) << after.problem().toStdString();
}
#endif

// A server that ends lets go of the callers it holds: they see the end of the connection.
TEST(ReadIdChannel, AServerThatEndsClosesItsCallers) {
    Channel c;
    auto server = std::make_unique<ReadIdServer>(c.path);
    ASSERT_TRUE(server->listen());
    QLocalSocket silent;
    silent.connectToServer(c.path);
    ASSERT_TRUE(silent.waitForConnected(kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->clients() == 1; }, kWaitMs));
    server.reset();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return silent.state() == QLocalSocket::UnconnectedState; }, kWaitMs));
    EXPECT_FALSE(QFile::exists(c.path));  // and its socket is gone
}

}  // namespace
