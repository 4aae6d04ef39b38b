#include "platform/portal/PortalDesktop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QThread>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "base/Translate.h"
#include "platform/Outcomes.h"
#include "platform/portal/ClickGate.h"
#include "platform/portal/GnomeInputSources.h"
#include "platform/portal/Keymap.h"
#include "platform/portal/PortalNames.h"
#include "platform/portal/PortalSession.h"
#include "platform/portal/WaylandKeymap.h"

namespace padex::platform::portal {
namespace {

// A run that dies between the move and the button's release frees the pointer after this.
constexpr auto kClickOvertake = std::chrono::seconds(2);
// The compositor's keyboard map is read again after this, so a change of layout is followed.
constexpr auto kKeymapAge = std::chrono::seconds(2);
// How often a call queued behind another looks whether the other waits for the owner.
constexpr auto kLockSlice = std::chrono::milliseconds(50);

// The layout (XKB group) the desktop types with now. KDE says it over the session bus, GNOME
// in its input-source settings; other desktops do not tell a client without the keyboard's
// focus, so the first layout serves there.
unsigned ActiveWaylandLayout(unsigned layouts) {
    if (layouts <= 1) return 0;
    if (IsGnomeDesktop()) {
        const std::optional<unsigned> index = ReadActiveGnomeLayout();
        return index && *index < layouts ? *index : 0;
    }
    if (!IsKdeDesktop()) return 0;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.keyboard"), QStringLiteral("/Layouts"),
        QStringLiteral("org.kde.KeyboardLayouts"), QStringLiteral("getLayout"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
    const unsigned index = reply.arguments().front().toUInt();
    return index < layouts ? index : 0;
}

class PortalDesktop final : public Desktop {
public:
    PortalDesktop(Notice notice, std::chrono::milliseconds consentWait,
                  std::chrono::milliseconds ownerAnswerLimit)
        : gate_(kClickOvertake),
          session_(new PortalSession(notice, consentWait, ownerAnswerLimit)) {
        if (const std::unique_ptr<Keymap> us = Keymap::FromLayout("us"))
            session_->setSilentKey(us->silentKey());
        thread_.setObjectName(QStringLiteral("remote desktop"));
        session_->moveToThread(&thread_);
        QObject::connect(&thread_, &QThread::finished, session_, &QObject::deleteLater);
        thread_.start();
        // A run waiting for the consent dialog must not hold up the window's close.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, &context_, [this] { stop(); });
    }
    ~PortalDesktop() override {
        stop();
        thread_.quit();
        thread_.wait();
    }

    Outcome startProgram(const std::string& commandLine) override {
        return StartProgramOutcome(commandLine);
    }

    int16_t vkKeyScan(uint8_t character) override {
        std::lock_guard lock(keymapMutex_);
        const Keymap* map = keymap();
        return map ? map->vkKeyScan(character) : int16_t(-1);
    }

    Outcome keyDown(uint8_t virtualKey) override { return sendKey(virtualKey, true); }
    Outcome keyUp(uint8_t virtualKey) override { return sendKey(virtualKey, false); }

    // A move that is not performed ends the click: the gate opens for the other runs.
    Outcome setCursorPos(int x, int y) override {
        gate_.enter();
        Outcome moved = onSession([x, y](PortalSession& s) { return s.moveTo(x, y); });
        if (!moved) gate_.leave();
        return moved;
    }
    Outcome leftButtonDown() override {
        gate_.enter();
        Outcome pressed = onSession([](PortalSession& s) { return s.leftButton(true); });
        if (!pressed) gate_.leave();
        return pressed;
    }
    Outcome leftButtonUp() override {
        Outcome released = onSession([](PortalSession& s) { return s.leftButton(false); });
        gate_.leave();
        return released;
    }
    // The portal tells nothing of the keyboard's state: the owner's Esc abort is X11's and
    // Windows' only.
    bool keyIsDown(uint8_t) override { return false; }

private:
    void stop() {
        if (stopping_.exchange(true)) return;
        gate_.open();
        PortalSession* session = session_;
        QMetaObject::invokeMethod(
            session, [session] { session->abort(); }, Qt::QueuedConnection);
    }

    Outcome sendKey(uint8_t virtualKey, bool down) {
        std::optional<int> code;
        {
            std::lock_guard lock(keymapMutex_);
            if (const Keymap* map = keymap()) code = map->evdevCode(virtualKey);
        }
        if (!code) return NotPerformed(NoKeyReason(virtualKey));
        return onSession([c = *code, down](PortalSession& s) { return s.key(c, down); });
    }

    // The calls reach the session's thread one at a time, so a wait for the portal there
    // never lets a second call in. While a call waits for the owner's consent, the others are
    // refused at once rather than queued behind it.
    template <class Action>
    Outcome onSession(Action action) {
        const auto ending = [] { return NotPerformed(Tr("PortalDesktop", "程序正在结束")); };
        if (stopping_) return ending();
        std::unique_lock lock(callMutex_, std::defer_lock);
        while (!lock.try_lock_for(kLockSlice)) {
            if (stopping_) return ending();
            if (session_->awaitingOwner()) return NotPerformed(AwaitingOwnerReason());
        }
        if (stopping_) return ending();
        PortalSession* session = session_;
        Outcome outcome;
        QMetaObject::invokeMethod(
            session,
            [session, &action, &outcome] {
                outcome = session->ensureOpen();
                if (outcome) outcome = action(*session);
            },
            Qt::BlockingQueuedConnection);
        return outcome;
    }

    // Null only where not even the US layout compiles (no XKB data installed).
    const Keymap* keymap() {
        const auto now = std::chrono::steady_clock::now();
        if (!keymap_ || now - keymapRead_ > kKeymapAge) {
            std::string text = FetchWaylandKeymap();
            // The map the compositor sent last time is compiled already.
            if (!text.empty() && text != keymapText_) {
                if (std::unique_ptr<Keymap> fresh = Keymap::FromText(text)) {
                    keymap_ = std::move(fresh);
                    keymapText_ = std::move(text);
                }
            }
            // Without a compositor's map the US layout serves, as the board's own keys do.
            if (!keymap_) keymap_ = Keymap::FromLayout("us");
            if (keymap_) keymap_->setActiveLayout(ActiveWaylandLayout(keymap_->layoutCount()));
            keymapRead_ = now;
        }
        return keymap_.get();
    }

    ClickGate gate_;
    std::timed_mutex callMutex_;
    std::atomic<bool> stopping_{false};
    std::mutex keymapMutex_;
    std::unique_ptr<Keymap> keymap_;
    std::string keymapText_;  // what keymap_ was compiled from; empty for the US fallback
    std::chrono::steady_clock::time_point keymapRead_;
    QThread thread_;
    QObject context_;
    PortalSession* session_;
};

}  // namespace

bool PortalAvailable(std::string* problem) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (problem) *problem = "no session bus";
        return false;
    }
    QDBusConnectionInterface* names = bus.interface();
    if (!names || !(names->isServiceRegistered(kService).value() ||
                    names->activatableServiceNames().value().contains(kService))) {
        if (problem) *problem = "no desktop portal on the session bus";
        return false;
    }
    // A portal whose desktop has no remote-desktop backend (wlroots desktops) runs all the
    // same: only its RemoteDesktop interface makes it ours. Asking starts it if need be.
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments(
        {QStringLiteral("org.freedesktop.portal.RemoteDesktop"), QStringLiteral("version")});
    const QDBusMessage reply = bus.call(get, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    if (problem)
        *problem = "the desktop portal has no remote desktop interface (" +
                   reply.errorMessage().toStdString() + ")";
    return false;
}

std::unique_ptr<Desktop> CreatePortalDesktop(Notice notice, std::chrono::milliseconds consentWait,
                                             std::chrono::milliseconds ownerAnswerLimit) {
    return std::make_unique<PortalDesktop>(notice, consentWait, ownerAnswerLimit);
}

}  // namespace padex::platform::portal
