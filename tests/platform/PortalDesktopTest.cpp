// The portal backend against a fake desktop portal on a private session bus (the test runs
// under dbus-run-session): when the session is opened, what a refused device or a closed
// session does, where clicks land, and that a run waiting for the owner's consent ends when
// the program quits.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "platform/portal/PortalDesktop.h"
#ifdef PADEX_HAVE_LIBEIS
#include "FakeEis.h"
#endif

using namespace padex::platform;

namespace {
struct FakeStream {
    uint node;
    QVariantMap properties;
};
}  // namespace
Q_DECLARE_METATYPE(FakeStream)
namespace {
QDBusArgument& operator<<(QDBusArgument& a, const FakeStream& s) {
    a.beginStructure();
    a << s.node << s.properties;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, FakeStream& s) {
    a.beginStructure();
    a >> s.node >> s.properties;
    a.endStructure();
    return a;
}

QVariant Pair(int a, int b) {
    QDBusArgument arg;
    arg.beginStructure();
    arg << a << b;
    arg.endStructure();
    return QVariant::fromValue(arg);
}

constexpr int kWaitMs = 5000;
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The portal's side: answers every request at once with success, unless told to keep Start
// unanswered (an owner who has not answered the dialog yet). Records the Notify calls.
class FakePortal : public QDBusVirtualObject {
public:
    FakePortal() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake")) {
        qDBusRegisterMetaType<FakeStream>();
        qDBusRegisterMetaType<QList<FakeStream>>();
        bus_.registerVirtualObject(kPath, this, QDBusConnection::SubPath);
        bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~FakePortal() override {
        bus_.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        bus_.unregisterObject(kPath, QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus("fake");
    }

    uint devices = 3;
    bool answerStart = true;
    uint version = 1;  // Debian 12's portal; from 2 on it answers ConnectToEIS
    std::atomic<int> eisAsked{0};
    std::atomic<int> sourcesAsked{0};
    // The socket ConnectToEIS hands out; unset, the call is refused.
    std::function<int()> eisSocket;
    QList<FakeStream> streams{{33, {{"position", Pair(0, 0)}, {"size", Pair(1280, 800)}}},
                              {34, {{"position", Pair(1280, 0)}, {"size", Pair(1280, 800)}}}};
    std::atomic<int> sessions{0};

    QStringList calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void closeSession() {
        bus_.send(QDBusMessage::createSignal(session_,
                                             QStringLiteral("org.freedesktop.portal.Session"),
                                             QStringLiteral("Closed"))
                  << QVariantMap());
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
        const QString method = m.member();
        const QVariantList args = m.arguments();
        if (method.startsWith(QStringLiteral("Notify"))) {
            QStringList parts{method};
            for (int i = 2; i < args.size(); ++i) parts << args[i].toString();
            {
                std::lock_guard lock(mutex_);
                calls_ << parts.join(' ');
            }
            c.send(m.createReply());
            return true;
        }
        if (method == QStringLiteral("Close")) {
            c.send(m.createReply());
            return true;
        }
        if (m.interface() == QStringLiteral("org.freedesktop.DBus.Properties")) {
            c.send(m.createReply(QVariant::fromValue(QDBusVariant(version))));
            return true;
        }
        if (method == QStringLiteral("ConnectToEIS")) {
            ++eisAsked;
            const int fd = eisSocket ? eisSocket() : -1;
            if (fd < 0) {
                c.send(m.createErrorReply(QDBusError::NotSupported, QStringLiteral("no EIS here")));
                return true;
            }
            c.send(m.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fd))));
            ::close(fd);  // the reply holds a copy of its own
            return true;
        }
        if (method == QStringLiteral("SelectSources")) ++sourcesAsked;
        const QVariantMap options =
            qdbus_cast<QVariantMap>(args.value(args.size() - 1).value<QDBusArgument>());
        const QString sender = m.service().mid(1).replace('.', '_');
        const QString request =
            kPath + "/request/" + sender + "/" + options.value("handle_token").toString();
        c.send(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QVariantMap results;
        if (method == QStringLiteral("CreateSession")) {
            ++sessions;
            session_ = kPath + "/session/" + sender + "/" +
                       options.value("session_handle_token").toString();
            results["session_handle"] = session_;
        } else if (method == QStringLiteral("Start")) {
            if (!answerStart) return true;
            results["devices"] = devices;
            results["streams"] = QVariant::fromValue(streams);
        }
        c.send(QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                          QStringLiteral("Response"))
               << 0u << results);
        return true;
    }

private:
    QDBusConnection bus_;
    QString session_;
    std::mutex mutex_;
    QStringList calls_;
};

// The runner's calls come from worker threads while the GUI thread turns.
void OnWorker(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, kWaitMs));
    worker.join();
}

struct Backend {
    FakePortal portal;
    std::mutex mutex;
    QStringList notices;
    std::unique_ptr<Desktop> desktop;

    explicit Backend(const char* currentDesktop = "GNOME") {
        qputenv("XDG_CURRENT_DESKTOP", currentDesktop);
        qunsetenv("WAYLAND_DISPLAY");  // the US layout serves
        desktop = portal::CreatePortalDesktop([this](const std::string& line) {
            std::lock_guard lock(mutex);
            notices << QString::fromStdString(line);
        });
    }
    QStringList said() {
        std::lock_guard lock(mutex);
        return notices;
    }
};

TEST(PortalDesktop, SessionOpensAtTheFirstKeySettlesAndServesLaterOnes) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    Backend b;
    EXPECT_EQ(b.portal.sessions, 0) << "opened before any operation";
    EXPECT_EQ(b.desktop->vkKeyScan('a'), 0x41);
    EXPECT_EQ(b.portal.sessions, 0);
    bool injects = false;
    OnWorker([&] { injects = b.desktop->injectsInput(); });
    EXPECT_TRUE(injects);
    EXPECT_EQ(b.portal.sessions, 1);
    OnWorker([&] {
        b.desktop->keyDown(0x41);
        b.desktop->keyUp(0x41);
        b.desktop->keyDown(0x0D);
    });
    EXPECT_EQ(b.portal.sessions, 1);
    EXPECT_EQ(b.portal.calls(),
              (QStringList{"NotifyKeyboardKeycode 42 1", "NotifyKeyboardKeycode 42 0",
                           "NotifyPointerMotion 1 0", "NotifyPointerMotion -1 0",
                           "NotifyKeyboardKeycode 30 1", "NotifyKeyboardKeycode 30 0",
                           "NotifyKeyboardKeycode 28 1"}));
}

// A portal of version 2 whose ConnectToEIS fails: the D-Bus calls serve, as on version 1, and
// the log says why (only a build with libei asks for EIS at all).
TEST(PortalDesktop, KeysGoThroughDBusWhereEisFails) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    Backend b;
    b.portal.version = 2;
    OnWorker([&] {
        b.desktop->keyDown(0x41);
        b.desktop->keyUp(0x41);
    });
    EXPECT_EQ(b.portal.calls().mid(4),
              (QStringList{"NotifyKeyboardKeycode 30 1", "NotifyKeyboardKeycode 30 0"}));
#ifdef PADEX_HAVE_LIBEI
    EXPECT_EQ(b.portal.eisAsked, 1);
    EXPECT_TRUE(
        b.said().filter("No EIS connection").size() + b.said().filter("EIS 连接不可用").size() == 1)
        << b.said().join('\n').toStdString();
#else
    EXPECT_EQ(b.portal.eisAsked, 0);
#endif
}

#ifdef PADEX_HAVE_LIBEIS
// KDE's portal of version 2 with EIS: input alone is asked for, no screen, and the settle,
// the keys and the click go down the EIS connection in order, none through D-Bus; clicks land
// on the screen that holds the point (the right one at scale 2).
TEST(PortalDesktop, KeysAndClicksGoOverEisWhereThePortalOffersIt) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    FakeEis eis({{0, 0, 1280, 800, 1}, {1280, 0, 1280, 800, 2}});
    Backend b("KDE");
    b.portal.version = 2;
    b.portal.eisSocket = [&eis] { return eis.addClient(); };
    OnWorker([&] {
        b.desktop->keyDown(0x41);
        b.desktop->keyUp(0x41);
        b.desktop->setCursorPos(100, 200);
        b.desktop->setCursorPos(3000, 1000);
        b.desktop->leftButtonDown();
        b.desktop->leftButtonUp();
    });
    const QStringList want{"key 42 1",     "key 42 0",      "key 30 1",     "key 30 0",
                           "move 100 200", "move 1500 500", "button 272 1", "button 272 0"};
    EXPECT_TRUE(QTest::qWaitFor([&] { return eis.events().size() >= want.size(); }, kWaitMs));
    EXPECT_EQ(eis.events(), want);
    EXPECT_TRUE(b.portal.calls().isEmpty()) << b.portal.calls().join('|').toStdString();
    EXPECT_EQ(b.portal.sourcesAsked, 0);
    EXPECT_EQ(b.said().filter("EIS").size(), 1) << b.said().join('|').toStdString();
}

// The desktop ends the EIS connection during the session: it is said once, and later keys
// go through the D-Bus calls of the same session.
TEST(PortalDesktop, EndedEisConnectionFallsBackToDBus) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    FakeEis eis({{0, 0, 1280, 800, 1}});
    Backend b("KDE");
    b.portal.version = 2;
    b.portal.eisSocket = [&eis] { return eis.addClient(); };
    OnWorker([&] { b.desktop->keyDown(0x41); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return eis.events().size() == 3; }, kWaitMs));
    eis.disconnectAll();
    EXPECT_TRUE(QTest::qWaitFor([&] { return eis.connected() == 0; }, kWaitMs));
    OnWorker([&] { b.desktop->keyUp(0x41); });
    EXPECT_EQ(b.portal.calls(), QStringList{"NotifyKeyboardKeycode 30 0"});
    EXPECT_EQ(b.portal.sessions, 1);
    EXPECT_EQ(b.said().filter("EIS").size(), 2) << b.said().join('|').toStdString();
}
#endif

// GNOME takes a point of the stream's own monitor, KDE one of the whole desktop.
TEST(PortalDesktop, ClicksLandOnTheRightMonitor) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    for (const char* desktop : {"GNOME", "KDE"}) {
        Backend b(desktop);
        OnWorker([&] {
            b.desktop->setCursorPos(1300, 10);
            b.desktop->leftButtonDown();
            b.desktop->leftButtonUp();
        });
        const QStringList calls = b.portal.calls().mid(4);  // after the settle
        const QString move = QString(desktop) == "GNOME"
                                 ? QStringLiteral("NotifyPointerMotionAbsolute 34 20 10")
                                 : QStringLiteral("NotifyPointerMotionAbsolute 33 1300 10");
        EXPECT_EQ(calls,
                  (QStringList{move, "NotifyPointerButton 272 1", "NotifyPointerButton 272 0"}))
            << desktop;
    }
}

// A portal that lists monitors without end: the backend keeps a bounded number and still
// clicks on the first.
TEST(PortalDesktop, FloodOfStreamsIsBounded) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    Backend b;
    b.portal.streams.clear();
    for (uint i = 0; i < 20000; ++i)
        b.portal.streams.append(
            {1000 + i, {{"position", Pair(int(i) * 10, 0)}, {"size", Pair(10, 10)}}});
    OnWorker([&] { b.desktop->setCursorPos(5, 5); });
    EXPECT_EQ(b.portal.calls().value(4), QStringLiteral("NotifyPointerMotionAbsolute 1000 5 5"));
    OnWorker([&] { b.desktop->setCursorPos(100000, 5); });  // beyond the kept ones: the last kept
    EXPECT_EQ(b.portal.calls().value(5), QStringLiteral("NotifyPointerMotionAbsolute 1063 9 5"));
}

TEST(PortalDesktop, RefusedDevicesAreLoggedAndNotUsed) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    Backend b;
    b.portal.devices = 0;  // GNOME's dialog with "Allow remote interaction" left off
    OnWorker([&] {
        b.desktop->keyDown(0x41);
        b.desktop->setCursorPos(1, 1);
        b.desktop->leftButtonDown();
        b.desktop->leftButtonUp();
    });
    EXPECT_TRUE(b.portal.calls().isEmpty()) << b.portal.calls().join('|').toStdString();
    bool injects = true;
    OnWorker([&] { injects = b.desktop->injectsInput(); });
    EXPECT_FALSE(injects) << "a run would claim keys and clicks that were not performed";
    const QStringList said = b.said();
    ASSERT_EQ(said.size(), 2) << said.join('|').toStdString();
    EXPECT_TRUE(said[0].contains(QStringLiteral("键盘")) || said[0].contains("keyboard"));
    EXPECT_TRUE(said[1].contains(QStringLiteral("鼠标")) || said[1].contains("pointer"));
}

TEST(PortalDesktop, ClosedSessionIsSaidAndTheNextOperationOpensANewOne) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    Backend b;
    OnWorker([&] { b.desktop->keyDown(0x41); });
    b.portal.closeSession();
    EXPECT_TRUE(QTest::qWaitFor([&] { return b.said().size() == 2; }, kWaitMs))
        << b.said().join('|').toStdString();
    OnWorker([&] { b.desktop->keyUp(0x41); });
    EXPECT_EQ(b.portal.sessions, 2);
    EXPECT_EQ(b.portal.calls().last(), QStringLiteral("NotifyKeyboardKeycode 30 0"));
}

// The owner has not answered the consent dialog when the window closes: the run's key call
// returns at once and nothing is sent later.
TEST(PortalDesktop, QuittingEndsAWaitForConsent) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    Backend b;
    b.portal.answerStart = false;
    std::atomic<bool> returned{false};
    std::thread run([&] {
        b.desktop->keyDown(0x41);
        returned = true;
    });
    QTest::qWait(300);
    EXPECT_FALSE(returned.load());
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();  // emits aboutToQuit as the program's end does
    EXPECT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 1000));
    run.join();
    OnWorker([&] { b.desktop->keyDown(0x42); });
    EXPECT_TRUE(b.portal.calls().isEmpty());
}

}  // namespace
