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
#include <QDir>
#include <QMap>
#include <QRect>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <string_view>
#include <thread>

#include <unistd.h>

#include "platform/Outcomes.h"
#include "platform/portal/PortalDesktop.h"
#include "platform/portal/PortalHotKey.h"
#include "tests/support/Language.h"
#include "tests/support/LineLog.h"
#ifdef PADEX_HAVE_LIBEIS
#include "FakeEis.h"
#endif

using namespace padex::platform;

namespace {
struct FakeStream {
    uint node;
    QVariantMap properties;
};
// A global shortcut as the portal lists it: (s a{sv}).
struct FakeShortcut {
    QString id;
    QVariantMap properties;
};
}  // namespace
Q_DECLARE_METATYPE(FakeStream)
Q_DECLARE_METATYPE(FakeShortcut)
namespace {
QDBusArgument& operator<<(QDBusArgument& a, const FakeShortcut& s) {
    a.beginStructure();
    a << s.id << s.properties;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, FakeShortcut& s) {
    a.beginStructure();
    a >> s.id >> s.properties;
    a.endStructure();
    return a;
}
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
        qDBusRegisterMetaType<FakeShortcut>();
        qDBusRegisterMetaType<QList<FakeShortcut>>();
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
    uint version = 1;           // of the RemoteDesktop interface; from 2 on it answers ConnectToEIS
    bool stalled = false;       // answers nothing, as a stopped process
    bool slowNotify = false;    // takes input calls and answers them only when woken
    bool remoteDesktop = true;  // offers the RemoteDesktop interface (wlroots' does not)
    QString acceptedSpace;      // "stream" or "desktop": moves read so; empty: any
    QMap<uint, QRect> geometry{{33, QRect(0, 0, 1280, 800)}, {34, QRect(1280, 0, 1280, 800)}};
    QStringList restoreTokens;         // handed out by Start, one each, in order (version 2)
    QList<QVariantMap> selectDevices;  // the options of each SelectDevices
    std::atomic<int> eisAsked{0};
    std::atomic<int> sourcesAsked{0};
    // The socket ConnectToEIS hands out; unset, the call is refused.
    std::function<int()> eisSocket;
    QList<FakeStream> streams{{33, {{"position", Pair(0, 0)}, {"size", Pair(1280, 800)}}},
                              {34, {{"position", Pair(1280, 0)}, {"size", Pair(1280, 800)}}}};
    std::atomic<int> sessions{0};
    std::atomic<int> closes{0};  // of sessions
    // The global shortcuts handed to CreateSession are bound by it (KDE 5.27's portal), not
    // only by BindShortcuts (the portal's interface as documented, KDE 6's).
    bool bindsAtCreate = false;
    QStringList shortcutCalls() {
        std::lock_guard lock(mutex_);
        return shortcutCalls_;
    }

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

    // The portal going away and coming back (a crash and restart, an update). As with KDE, the
    // shortcut sessions the old one made live on in the desktop, unclosed.
    void restart() {
        bus_.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        std::lock_guard lock(mutex_);
        staleShortcutSessions_ = shortcutSessions_;
        bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    // The global shortcut id pressed. The desktop keeps a key with the first session that
    // bound it and reports the press under that session's handle, as KDE does.
    void activate(const QString& shortcut) {
        QString owner;
        {
            std::lock_guard lock(mutex_);
            owner = shortcutSessions_.value(0, session_);
        }
        QDBusMessage m = QDBusMessage::createSignal(
            kPath, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
            QStringLiteral("Activated"));
        m << QVariant::fromValue(QDBusObjectPath(owner)) << shortcut << qulonglong(0)
          << QVariantMap();
        bus_.send(m);
    }
    // The owner answers the consent dialog that Start opened and left unanswered.
    void grant() {
        QVariantMap results{{"devices", devices}, {"streams", QVariant::fromValue(streams)}};
        bus_.send(QDBusMessage::createSignal(heldStart_,
                                             QStringLiteral("org.freedesktop.portal.Request"),
                                             QStringLiteral("Response"))
                  << 0u << results);
    }
    // Wakes a stalled portal: what waited is answered now, late.
    void wake() {
        stalled = false;
        slowNotify = false;
        for (const QDBusMessage& m : held_) bus_.send(m.createReply());
        held_.clear();
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
        const QString method = m.member();
        const QVariantList args = m.arguments();
        if (stalled) {
            held_ << m;
            return true;
        }
        if (m.interface() == QStringLiteral("org.freedesktop.DBus.Peer")) {
            c.send(m.createReply());
            return true;
        }
        if (m.interface() == QStringLiteral("org.freedesktop.DBus.Properties")) {
            if (!remoteDesktop && args.value(0).toString().contains("RemoteDesktop")) {
                c.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                          QStringLiteral("No such interface")));
                return true;
            }
            c.send(m.createReply(QVariant::fromValue(QDBusVariant(version))));
            return true;
        }
        if (method == QStringLiteral("NotifyPointerMotionAbsolute") && !acceptsMove(args)) {
            c.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                      QStringLiteral("Invalid position")));
            return true;
        }
        if (method.startsWith(QStringLiteral("Notify"))) {
            QStringList parts{method};
            for (int i = 2; i < args.size(); ++i) parts << args[i].toString();
            {
                std::lock_guard lock(mutex_);
                calls_ << parts.join(' ');
            }
            if (slowNotify)
                held_ << m;
            else
                c.send(m.createReply());
            return true;
        }
        if (method == QStringLiteral("Close")) {
            ++closes;
            {
                std::lock_guard lock(mutex_);
                shortcutSessions_.removeAll(m.path());
            }
            c.send(m.createReply());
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
        const bool shortcuts = m.interface().endsWith(QStringLiteral("GlobalShortcuts"));
        if (shortcuts) {
            std::lock_guard lock(mutex_);
            shortcutCalls_ << method;
        }
        const QVariantMap options =
            qdbus_cast<QVariantMap>(args.value(args.size() - 1).value<QDBusArgument>());
        const QString sender = m.service().mid(1).replace('.', '_');
        const QString request =
            kPath + "/request/" + sender + "/" + options.value("handle_token").toString();
        c.send(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QVariantMap results;
        if (method == QStringLiteral("CreateSession")) {
            const QString session = kPath + "/session/" + sender + "/" +
                                    options.value("session_handle_token").toString();
            if (m.interface().endsWith(QStringLiteral("GlobalShortcuts"))) {
                std::lock_guard lock(mutex_);
                // A handle the old portal's session still holds is refused, and the new portal
                // closes that session as it refuses.
                if (staleShortcutSessions_.removeAll(session) > 0) {
                    shortcutSessions_.removeAll(session);
                    c.send(QDBusMessage::createSignal(
                               request, QStringLiteral("org.freedesktop.portal.Request"),
                               QStringLiteral("Response"))
                           << 2u << QVariantMap());
                    return true;
                }
                shortcutSessions_ << session;
            }
            ++sessions;
            session_ = session;
            results["session_handle"] = session_;
            if (shortcuts)
                bound_ = bindsAtCreate ? qdbus_cast<QList<FakeShortcut>>(options.value("shortcuts"))
                                       : QList<FakeShortcut>{};
        } else if (method == QStringLiteral("ListShortcuts")) {
            results["shortcuts"] = QVariant::fromValue(bound_);
        } else if (method == QStringLiteral("BindShortcuts")) {
            bound_ = qdbus_cast<QList<FakeShortcut>>(args.value(1));
            results["shortcuts"] = QVariant::fromValue(bound_);
        } else if (method == QStringLiteral("SelectDevices")) {
            selectDevices << options;
        } else if (method == QStringLiteral("Start")) {
            if (!answerStart) {
                heldStart_ = request;
                return true;
            }
            results["devices"] = devices;
            results["streams"] = QVariant::fromValue(streams);
            if (version >= 2 && !restoreTokens.isEmpty())
                results["restore_token"] = restoreTokens.takeFirst();
        }
        c.send(QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                          QStringLiteral("Response"))
               << 0u << results);
        return true;
    }

private:
    // A move on stream args[2] to args[3],args[4], as read the accepted way.
    bool acceptsMove(const QVariantList& args) const {
        if (acceptedSpace.isEmpty()) return true;
        const QRect monitor = geometry.value(args.value(2).toUInt());
        QPointF p(args.value(3).toDouble(), args.value(4).toDouble());
        if (acceptedSpace == "desktop") p -= monitor.topLeft();
        return p.x() >= 0 && p.y() >= 0 && p.x() < monitor.width() && p.y() < monitor.height();
    }

    QDBusConnection bus_;
    QList<QDBusMessage> held_;
    QString heldStart_;
    QString session_;
    QList<FakeShortcut> bound_;
    std::mutex mutex_;
    QStringList calls_;
    QStringList shortcutCalls_;
    QStringList shortcutSessions_;       // open, oldest first
    QStringList staleShortcutSessions_;  // made with a portal that has since restarted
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
    padex::test::LineLog log{[this](const QString& line) {
        std::lock_guard lock(mutex);
        notices << line;
    }};
    std::unique_ptr<Desktop> desktop;

    explicit Backend(const char* currentDesktop = "GNOME",
                     std::chrono::milliseconds consentWait = portal::kConsentWait,
                     std::chrono::milliseconds ownerAnswerLimit = portal::kOwnerAnswerLimit) {
        qputenv("XDG_CURRENT_DESKTOP", currentDesktop);
        qunsetenv("WAYLAND_DISPLAY");  // the US layout serves
        desktop = portal::CreatePortalDesktop(&log, consentWait, ownerAnswerLimit);
    }
    QStringList said() {
        std::lock_guard lock(mutex);
        return notices;
    }
};

// The settle of a new session wakes its devices with a key that has no symbol: no Shift
// reaches the focused window (it toggles the language of common input methods).
TEST(PortalDesktop, SessionOpensAtTheFirstKeySettlesWithoutAStrayKeyAndServesLaterOnes) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    Backend b;
    EXPECT_EQ(b.portal.sessions, 0) << "opened before any operation";
    EXPECT_EQ(b.desktop->vkKeyScan('a'), 0x41);
    EXPECT_EQ(b.portal.sessions, 0);
    OnWorker([&] {
        EXPECT_TRUE(b.desktop->keyDown(0x41));
        EXPECT_TRUE(b.desktop->keyUp(0x41));
        EXPECT_TRUE(b.desktop->keyDown(0x0D));
    });
    EXPECT_EQ(b.portal.sessions, 1);
    EXPECT_EQ(b.portal.calls(),
              (QStringList{"NotifyKeyboardKeycode 240 1", "NotifyKeyboardKeycode 240 0",
                           "NotifyPointerMotion 1 0", "NotifyPointerMotion -1 0",
                           "NotifyKeyboardKeycode 30 1", "NotifyKeyboardKeycode 30 0",
                           "NotifyKeyboardKeycode 28 1"}));
}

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
                                 : QStringLiteral("NotifyPointerMotionAbsolute 34 1300 10");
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
    Outcome beyond;
    OnWorker([&] { beyond = b.desktop->setCursorPos(100000, 5); });  // on none of the kept ones
    EXPECT_FALSE(beyond);
    EXPECT_EQ(b.portal.calls().size(), 5);
}

// A grant without keyboard or pointer: every action says it was not performed, and why.
TEST(PortalDesktop, RefusedDevicesAreNotPerformedAndSaySo) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    Backend b;
    b.portal.devices = 0;  // GNOME's dialog with "Allow remote interaction" left off
    Outcome key, move, button;
    OnWorker([&] {
        key = b.desktop->keyDown(0x41);
        move = b.desktop->setCursorPos(1, 1);
        button = b.desktop->leftButtonDown();
    });
    EXPECT_TRUE(b.portal.calls().isEmpty()) << b.portal.calls().join('|').toStdString();
    EXPECT_FALSE(key);
    EXPECT_FALSE(move);
    EXPECT_FALSE(button);
    EXPECT_TRUE(key.reason.find("键盘") != std::string::npos ||
                key.reason.find("keyboard") != std::string::npos)
        << key.reason;
    EXPECT_TRUE(move.reason.find("鼠标") != std::string::npos ||
                move.reason.find("pointer") != std::string::npos)
        << move.reason;
    const QStringList said = b.said();
    ASSERT_EQ(said.size(), 2) << said.join('|').toStdString();
}

// A keyboard but no pointer: keys go through, clicks do not.
TEST(PortalDesktop, KeyboardWithoutPointerTypesAndClicksNothing) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    Backend b;
    b.portal.devices = 1;
    Outcome key, move;
    OnWorker([&] {
        key = b.desktop->keyDown(0x41);
        b.desktop->keyUp(0x41);
        move = b.desktop->setCursorPos(10, 10);
    });
    EXPECT_TRUE(key);
    EXPECT_FALSE(move);
    EXPECT_FALSE(b.portal.calls().join('|').contains("Pointer"));
}

// GNOME's dialog shares one monitor by default: a point on the other one is not clicked at
// the shared one's edge, it is not performed.
TEST(PortalDesktop, PointOutsideTheSharedMonitorsIsNotClicked) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    Backend b;
    b.portal.streams.removeLast();
    Outcome outside, inside;
    OnWorker([&] {
        outside = b.desktop->setCursorPos(1300, 10);
        inside = b.desktop->setCursorPos(100, 10);
    });
    EXPECT_FALSE(outside);
    EXPECT_NE(outside.reason.find("1300,10"), std::string::npos) << outside.reason;
    EXPECT_TRUE(inside);
    EXPECT_EQ(b.portal.calls().mid(4), QStringList{"NotifyPointerMotionAbsolute 33 100 10"});
}

// How a portal reads a point is learnt from what it accepts: KDE is first tried with desktop
// positions; a portal that refuses them ("Invalid position") gets stream positions, from then
// on at once. (The fake records only the moves it accepted.)
// KDE 5.27 shares every monitor without saying where each lies, and places a point of any
// stream relative to the same one: a click there would land on the wrong monitor. A lone
// stream without a position is the whole desktop.
TEST(PortalDesktop, MonitorsOfUnknownPlaceAreNotClicked) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    for (const int count : {2, 1}) {
        Backend b("KDE");
        b.portal.streams = {{33, {{"size", Pair(1280, 800)}}}, {35, {{"size", Pair(1280, 800)}}}};
        b.portal.streams.resize(count);
        Outcome first, second;
        OnWorker([&] {
            first = b.desktop->setCursorPos(100, 200);
            second = b.desktop->setCursorPos(1380, 100);
        });
        if (count == 2) {
            EXPECT_FALSE(first);
            EXPECT_FALSE(second);
            EXPECT_TRUE(b.portal.calls().filter("Absolute").isEmpty())
                << b.portal.calls().join('\n').toStdString();
            EXPECT_EQ(b.said().filter(padex::test::Shown("多个屏幕", "several screens")).size(), 1)
                << b.said().join('\n').toStdString();
        } else {
            EXPECT_TRUE(first);
            EXPECT_FALSE(second);
            EXPECT_EQ(b.portal.calls().filter("Absolute"),
                      QStringList{"NotifyPointerMotionAbsolute 33 100 200"});
        }
    }
}

TEST(PortalDesktop, PointerConventionFollowsWhatThePortalAccepts) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    Backend b("KDE");
    b.portal.acceptedSpace = "stream";
    Outcome first, second;
    OnWorker([&] {
        first = b.desktop->setCursorPos(1380, 100);
        second = b.desktop->setCursorPos(1390, 100);
    });
    EXPECT_TRUE(first) << first.reason;
    EXPECT_TRUE(second) << second.reason;
    EXPECT_EQ(b.portal.calls().mid(4).join('|').toStdString(),
              (QStringList{"NotifyPointerMotionAbsolute 34 100 100",
                           "NotifyPointerMotionAbsolute 34 110 100"})
                  .join('|')
                  .toStdString());
}

// The portal restarts (a crash, an update): the session it forgot is dropped and the next
// action opens one with the new portal, which the key then reaches.
TEST(PortalDesktop, RestartedPortalGetsANewSessionAtTheNextAction) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    Backend b;
    // A goes down and up just before the portal ends, C stays down: the old portal may not
    // have passed either release on, so the new session releases both before its first key.
    OnWorker([&] {
        b.desktop->keyDown(0x41);
        b.desktop->keyUp(0x41);
        b.desktop->keyDown(0x43);
    });
    ASSERT_EQ(b.portal.sessions, 1);
    const int before = int(b.portal.calls().size());
    b.portal.restart();
    // Its going is said, not taken for our own portal still being there.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !b.said().filter("portal has gone").isEmpty() ||
                   !b.said().filter("桌面门户已退出").isEmpty();
        },
        kWaitMs))
        << b.said().join('|').toStdString();
    Outcome key;
    OnWorker([&] { key = b.desktop->keyDown(0x42); });
    EXPECT_TRUE(key) << key.reason;
    EXPECT_EQ(b.portal.sessions, 2);
    QStringList released = b.portal.calls().mid(before).filter(QRegularExpression(" 0$"));
    released = released.filter(QRegularExpression("Keycode (30|46) "));
    released.sort();
    EXPECT_EQ(released, (QStringList{"NotifyKeyboardKeycode 30 0", "NotifyKeyboardKeycode 46 0"}))
        << b.portal.calls().join('\n').toStdString();
    EXPECT_EQ(b.portal.calls().last(), QStringLiteral("NotifyKeyboardKeycode 48 1"));
}

// A stopped portal: the key is not sent into its queue (it would be typed when the portal
// wakes, late and held down), the action returns within a short wait and the next at once;
// once the portal answers again keys go through.
TEST(PortalDesktop, StalledPortalTypesNothingLateAndHoldsNoRunLong) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    Backend b;
    OnWorker([&] { b.desktop->keyDown(0x41), b.desktop->keyUp(0x41); });
    const int before = int(b.portal.calls().size());
    b.portal.stalled = true;
    Outcome first, second;
    std::chrono::steady_clock::duration firstTook{}, secondTook{};
    OnWorker([&] {
        auto t = std::chrono::steady_clock::now();
        first = b.desktop->keyDown(0x42);
        firstTook = std::chrono::steady_clock::now() - t;
        t = std::chrono::steady_clock::now();
        second = b.desktop->keyDown(0x43);
        secondTook = std::chrono::steady_clock::now() - t;
    });
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_LT(firstTook, std::chrono::seconds(2));
    EXPECT_LT(secondTook, std::chrono::milliseconds(100));
    b.portal.wake();
    EXPECT_EQ(int(b.portal.calls().size()), before) << "a key was typed late";
    Outcome later;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            OnWorker([&] { later = b.desktop->keyDown(0x44); });
            return later.performed;
        },
        kWaitMs));
    EXPECT_EQ(b.portal.calls().last(), QStringLiteral("NotifyKeyboardKeycode 32 1"));
}

// RemoteDesktop version 2 remembers the owner's grant: persist_mode 2, and the token of the
// last Start offered at the next one (each token serves once, so it is replaced each time).
// Version 1 is asked without either.
TEST(PortalDesktop, RestoreTokenIsKeptAndReplacedFromVersionTwo) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    {
        Backend v1;
        OnWorker([&] { v1.desktop->keyDown(0x41); });
        ASSERT_EQ(v1.portal.selectDevices.size(), 1);
        EXPECT_FALSE(v1.portal.selectDevices[0].contains("persist_mode"));
        EXPECT_FALSE(v1.portal.selectDevices[0].contains("restore_token"));
    }
    Backend b;
    b.portal.version = 2;
    b.portal.restoreTokens = {"t1", "t2"};
    OnWorker([&] { b.desktop->keyDown(0x41); });
    b.portal.closeSession();
    // The closed session said, whatever else the opening said (the EIS line of a libei build).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !b.said().filter("会话已结束").isEmpty() ||
                   !b.said().filter("session was closed").isEmpty();
        },
        kWaitMs));
    OnWorker([&] { b.desktop->keyDown(0x41); });
    ASSERT_EQ(b.portal.selectDevices.size(), 2);
    EXPECT_EQ(b.portal.selectDevices[0].value("persist_mode").toUInt(), 2u);
    EXPECT_FALSE(b.portal.selectDevices[0].contains("restore_token"));
    EXPECT_EQ(b.portal.selectDevices[1].value("restore_token").toString(), "t1");
    QFile stored(config.path() + "/padex/remote-desktop.ini");
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), "t2");
    EXPECT_EQ(stored.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    qunsetenv("XDG_CONFIG_HOME");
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
// A portal that takes a key and answers late: the key is not performed and goes up again,
// and the session stays (a new one would ask the owner again).
TEST(PortalDesktop, LateAnswerReleasesTheKeyAndKeepsTheSession) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    Backend b;
    OnWorker([&] { b.desktop->keyDown(0x41), b.desktop->keyUp(0x41); });
    b.portal.slowNotify = true;
    Outcome down;
    OnWorker([&] { down = b.desktop->keyDown(0x42); });
    EXPECT_FALSE(down);
    b.portal.wake();
    // The late press is answered now, and the release follows it from the worker's side.
    const QStringList pressAndRelease{"NotifyKeyboardKeycode 48 1", "NotifyKeyboardKeycode 48 0"};
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return b.portal.calls().mid(b.portal.calls().size() - 2) == pressAndRelease; },
        kWaitMs))
        << b.portal.calls().join(QLatin1String(", ")).toStdString();
    Outcome later;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            OnWorker([&] { later = b.desktop->keyDown(0x43); });
            return later.performed;
        },
        kWaitMs));
    EXPECT_EQ(b.portal.sessions, 1);
}

// The owner leaves the consent dialog open: the first action waits a while and is not
// performed, every other is refused at once, also one queued while the first waits; the
// owner's later answer serves the actions after it.
TEST(PortalDesktop, OpenConsentDialogHoldsNoRunAndItsAnswerServesLaterOnes) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    Backend b("GNOME", std::chrono::milliseconds(1500));
    b.portal.answerStart = false;
    std::atomic<bool> firstReturned{false};
    Outcome first;
    std::thread firstRun([&] {
        first = b.desktop->keyDown(0x41);
        firstReturned = true;
    });
    QTest::qWait(300);  // the first waits in Start now
    Outcome queued;
    OnWorker([&] { queued = b.desktop->setCursorPos(10, 10); });
    EXPECT_FALSE(firstReturned.load()) << "the first action did not wait for the owner";
    EXPECT_FALSE(queued);
    EXPECT_EQ(queued.reason, portal::AwaitingOwnerReason());
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstReturned.load(); }, kWaitMs));
    firstRun.join();
    EXPECT_FALSE(first);
    EXPECT_EQ(first.reason, queued.reason);
    Outcome meanwhile;
    OnWorker([&] { meanwhile = b.desktop->keyDown(0x41); });
    EXPECT_FALSE(meanwhile);
    EXPECT_EQ(b.portal.sessions, 1);
    b.portal.grant();
    Outcome later;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            OnWorker([&] { later = b.desktop->keyDown(0x41); });
            return later.performed;
        },
        kWaitMs));
    EXPECT_EQ(b.portal.sessions, 1);
    EXPECT_EQ(b.portal.calls().filter("NotifyKeyboardKeycode 30 1").size(), 1)
        << b.portal.calls().join('\n').toStdString();
}

// GNOME's dialog shared with no screen picked closes and never answers: past the limit the
// session is closed and the next action asks again, instead of every action refused for good.
TEST(PortalDesktop, DialogNeverAnsweredIsGivenUpAndAskedAgain) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    using std::chrono::milliseconds;
    Backend b("GNOME", milliseconds(200), milliseconds(1500));
    b.portal.answerStart = false;
    Outcome first;
    OnWorker([&] { first = b.desktop->keyDown(0x41); });
    EXPECT_EQ(first.reason, portal::AwaitingOwnerReason());
    Outcome within;
    OnWorker([&] { within = b.desktop->keyDown(0x41); });
    EXPECT_EQ(within.reason, portal::AwaitingOwnerReason()) << "given up before the limit";
    EXPECT_EQ(b.portal.closes, 0);
    QTest::qWait(1600);
    b.portal.answerStart = true;
    Outcome after;
    OnWorker([&] { after = b.desktop->keyDown(0x41); });
    EXPECT_TRUE(after.performed) << after.reason;
    EXPECT_EQ(b.portal.sessions, 2);
    EXPECT_GE(b.portal.closes, 1) << "the unanswered session was left open";
    EXPECT_TRUE(b.said().filter("远程桌面许可对话框久未应答，已关闭；重新询问").size() == 1)
        << b.said().join('\n').toStdString();
}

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

// A portal without the RemoteDesktop interface (a wlroots desktop's) is no backend for keys
// and clicks: the start line must not claim it.
TEST(PortalDesktop, AvailableOnlyWithTheRemoteDesktopInterface) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    FakePortal portal;
    QThread portalThread;  // the check is a blocking call from this thread
    portal.moveToThread(&portalThread);
    portalThread.start();
    const auto joined = qScopeGuard([&] {
        portalThread.quit();
        portalThread.wait();
    });
    std::string why;
    EXPECT_TRUE(portal::PortalAvailable(&why)) << why;
    portal.remoteDesktop = false;
    EXPECT_FALSE(portal::PortalAvailable(&why));
    EXPECT_NE(why.find("remote desktop"), std::string::npos) << why;
}

// The portal restarts: the global shortcut is bound again with the new one and F9 works on,
// though the desktop still holds the old portal's session, which kept the key.
TEST(PortalHotKey, ShortcutIsBoundAgainWhenThePortalReturns) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    qputenv("XDG_CURRENT_DESKTOP", "KDE");  // binds with CreateSession alone
    FakePortal portal;
    // The hot key asks the portal with a blocking call from this thread: the portal answers
    // from another.
    QThread portalThread;
    portal.moveToThread(&portalThread);
    portalThread.start();
    const auto joined = qScopeGuard([&] {
        portalThread.quit();
        portalThread.wait();
    });
    const std::unique_ptr<HotKey> hotKey = portal::CreatePortalHotKey(nullptr);
    int pressed = 0;
    QObject::connect(hotKey.get(), &HotKey::pressed, [&](int id, uint8_t vk) {
        EXPECT_EQ(id, 45347);
        EXPECT_EQ(vk, 0x78);
        ++pressed;
    });
    ASSERT_TRUE(hotKey->registerKey(45347, 0x78)) << hotKey->problem();
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.sessions == 1; }, kWaitMs));
    QTest::qWait(100);
    portal.activate("padex-45347");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressed == 1; }, kWaitMs));
    portal.restart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.sessions == 2; }, kWaitMs));
    QTest::qWait(100);
    portal.activate("padex-45347");
    EXPECT_TRUE(QTest::qWaitFor([&] { return pressed == 2; }, kWaitMs));
}

// KDE's portal: 5.27 binds the shortcuts handed to CreateSession (and opens System Settings
// at BindShortcuts), a newer one binds with BindShortcuts alone. The session's list tells
// them apart, and F9 works with either.
TEST(PortalHotKey, ShortcutIsBoundWhereTheSessionDidNotTakeIt) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    struct Case {
        bool bindsAtCreate;
        QStringList calls;
    };
    for (const Case& c : {Case{true, {"CreateSession", "ListShortcuts"}},
                          Case{false, {"CreateSession", "ListShortcuts", "BindShortcuts"}}}) {
        SCOPED_TRACE(c.bindsAtCreate ? "binds at CreateSession" : "binds with BindShortcuts");
        FakePortal portal;
        portal.bindsAtCreate = c.bindsAtCreate;
        QThread portalThread;
        portal.moveToThread(&portalThread);
        portalThread.start();
        const auto joined = qScopeGuard([&] {
            portalThread.quit();
            portalThread.wait();
        });
        const std::unique_ptr<HotKey> hotKey = portal::CreatePortalHotKey({});
        int pressed = 0;
        QObject::connect(hotKey.get(), &HotKey::pressed, [&](int, uint8_t) { ++pressed; });
        ASSERT_TRUE(hotKey->registerKey(45347, 0x78)) << hotKey->problem();
        ASSERT_TRUE(QTest::qWaitFor([&] { return portal.shortcutCalls().size() >= c.calls.size(); },
                                    kWaitMs));
        QTest::qWait(100);
        EXPECT_EQ(portal.shortcutCalls(), c.calls);
        portal.activate("padex-45347");
        EXPECT_TRUE(QTest::qWaitFor([&] { return pressed == 1; }, kWaitMs));
    }
}

// The tests below use the portal's version 2, which stores the owner's grant through
// QSettings: they come after RestoreTokenIsKeptAndReplacedFromVersionTwo, which must be the
// first to fix where QSettings keeps it (a temporary folder).
// A portal of version 2 whose ConnectToEIS fails: the D-Bus calls serve, as on version 1, and
// the log says why (only a build with libei asks for EIS at all). GNOME is not asked for EIS:
// its mutter 48 takes the connection and its devices and delivers none of their events.
TEST(PortalDesktop, KeysGoThroughDBusWhereEisFailsOrIsNotAsked) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    for (const char* desktop : {"KDE", "GNOME"}) {
        SCOPED_TRACE(desktop);
        Backend b(desktop);
        b.portal.version = 2;
        OnWorker([&] {
            b.desktop->keyDown(0x41);
            b.desktop->keyUp(0x41);
        });
        EXPECT_EQ(b.portal.calls().mid(4),
                  (QStringList{"NotifyKeyboardKeycode 30 1", "NotifyKeyboardKeycode 30 0"}));
#ifdef PADEX_HAVE_LIBEI
        const int asked = std::string_view(desktop) == "KDE" ? 1 : 0;
#else
        const int asked = 0;
#endif
        EXPECT_EQ(b.portal.eisAsked, asked);
        EXPECT_EQ(
            b.said().filter("No EIS connection").size() + b.said().filter("EIS 连接不可用").size(),
            asked)
            << b.said().join('\n').toStdString();
    }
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
    Outcome below;
    OnWorker([&] {
        b.desktop->keyDown(0x41);
        b.desktop->keyUp(0x41);
        b.desktop->setCursorPos(100, 200);
        below = b.desktop->setCursorPos(100, 900);  // on no screen: neither moved nor clamped
        b.desktop->setCursorPos(3000, 1000);
        b.desktop->leftButtonDown();
        b.desktop->leftButtonUp();
    });
    // Each move by way of its screen's middle: across an edge the desktop may hold the pointer.
    const QStringList want{"key 240 1",    "key 240 0",    "key 30 1",      "key 30 0",
                           "move 640 400", "move 100 200", "move 1920 400", "move 1500 500",
                           "button 272 1", "button 272 0"};
    EXPECT_TRUE(QTest::qWaitFor([&] { return eis.events().size() >= want.size(); }, kWaitMs));
    EXPECT_EQ(eis.events(), want);
    EXPECT_FALSE(below);
    EXPECT_EQ(below.reason, OutsideScreensReason(100, 900));
    EXPECT_TRUE(b.portal.calls().isEmpty()) << b.portal.calls().join('|').toStdString();
    EXPECT_EQ(b.portal.sourcesAsked, 0);
    EXPECT_EQ(b.said().filter("EIS").size(), 1) << b.said().join('|').toStdString();
}

// A desktop that names one absolute pointer per screen: each point goes to the pointer of the
// screen that holds it, and the button with it, not all to the first one clamped to its edge.
TEST(PortalDesktop, EisPointerPerScreenTakesThePointsOnItsScreen) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    FakeEis eis({{0, 0, 1280, 800, 1}, {1280, 0, 1280, 800, 1}}, /*pointerPerRegion=*/true);
    Backend b("KDE");
    b.portal.version = 2;
    b.portal.eisSocket = [&eis] { return eis.addClient(); };
    Outcome outside;
    OnWorker([&] {
        for (auto [x, y] : {std::pair{1380, 100}, std::pair{100, 799}}) {
            b.desktop->setCursorPos(x, y);
            b.desktop->leftButtonDown();
            b.desktop->leftButtonUp();
        }
        outside = b.desktop->setCursorPos(2560, 100);
        b.desktop->leftButtonDown();  // a drag goes straight, not by way of the middle
        b.desktop->setCursorPos(200, 300);
        b.desktop->leftButtonUp();
    });
    const QStringList want{
        "move 1920 400 on pointer1", "move 1380 100 on pointer1", "button 272 1 on pointer1",
        "button 272 0 on pointer1",  "move 640 400 on pointer0",  "move 100 799 on pointer0",
        "button 272 1 on pointer0",  "button 272 0 on pointer0",  "button 272 1 on pointer0",
        "move 200 300 on pointer0",  "button 272 0 on pointer0"};
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return eis.events().filter("pointer").size() >= want.size(); }, kWaitMs));
    EXPECT_EQ(eis.events().filter("pointer"), want);
    EXPECT_FALSE(outside);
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

}  // namespace
