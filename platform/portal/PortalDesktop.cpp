#include "platform/portal/PortalDesktop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QThread>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "platform/StartProgram.h"
#include "platform/portal/ClickGate.h"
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

class PortalDesktop final : public Desktop {
public:
    explicit PortalDesktop(Notice notice)
        : gate_(kClickOvertake), session_(new PortalSession(std::move(notice))) {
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

    bool startProgram(const std::string& commandLine) override {
        return StartProgramDetached(commandLine);
    }

    int16_t vkKeyScan(uint8_t character) override {
        std::lock_guard lock(keymapMutex_);
        const Keymap* map = keymap();
        return map ? map->vkKeyScan(character) : int16_t(-1);
    }

    void keyDown(uint8_t virtualKey) override { sendKey(virtualKey, true); }
    void keyUp(uint8_t virtualKey) override { sendKey(virtualKey, false); }

    void setCursorPos(int x, int y) override {
        gate_.enter();
        onSession([x, y](PortalSession& s) { s.moveTo(x, y); });
    }
    void leftButtonDown() override {
        gate_.enter();
        onSession([](PortalSession& s) { s.leftButton(true); });
    }
    void leftButtonUp() override {
        onSession([](PortalSession& s) { s.leftButton(false); });
        gate_.leave();
    }
    // Asked before a run's key or click: opens the session (the first PC operation) and
    // tells whether the owner granted keyboard or pointer, so a refused run says so.
    // The portal tells nothing of the keyboard's state: the owner's Esc abort is X11's and
    // Windows' only.
    bool keyIsDown(uint8_t) override { return false; }

    bool injectsInput() const override {
        bool grants = false;
        const_cast<PortalDesktop*>(this)->onSession(
            [&grants](PortalSession& s) { grants = s.grantsInput(); });
        return grants;
    }

private:
    void stop() {
        if (stopping_.exchange(true)) return;
        gate_.open();
        PortalSession* session = session_;
        QMetaObject::invokeMethod(
            session, [session] { session->abort(); }, Qt::QueuedConnection);
    }

    void sendKey(uint8_t virtualKey, bool down) {
        std::optional<int> code;
        {
            std::lock_guard lock(keymapMutex_);
            if (const Keymap* map = keymap()) code = map->evdevCode(virtualKey);
        }
        if (code) onSession([c = *code, down](PortalSession& s) { s.key(c, down); });
    }

    // The calls reach the session's thread one at a time, so a wait for the portal there
    // never lets a second call in.
    template <class Action>
    void onSession(Action action) {
        if (stopping_) return;
        std::lock_guard lock(callMutex_);
        if (stopping_) return;
        PortalSession* session = session_;
        QMetaObject::invokeMethod(
            session,
            [session, &action] {
                if (session->ensureOpen()) action(*session);
            },
            Qt::BlockingQueuedConnection);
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
            keymapRead_ = now;
        }
        return keymap_.get();
    }

    ClickGate gate_;
    std::mutex callMutex_;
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
    if (names && (names->isServiceRegistered(kService).value() ||
                  names->activatableServiceNames().value().contains(kService)))
        return true;
    if (problem) *problem = "no desktop portal on the session bus";
    return false;
}

std::unique_ptr<Desktop> CreatePortalDesktop(Notice notice) {
    return std::make_unique<PortalDesktop>(std::move(notice));
}

}  // namespace padex::platform::portal
