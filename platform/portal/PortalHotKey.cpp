#include "platform/portal/PortalHotKey.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>
#include <algorithm>
#include <map>

#include "base/Translate.h"
#include "base/VirtualKeys.h"
#include "platform/portal/PortalNames.h"

namespace padex::platform::portal {
// One shortcut as BindShortcuts takes it: (s a{sv}).
struct ShortcutSpec {
    QString id;
    QVariantMap properties;
};
QDBusArgument& operator<<(QDBusArgument& out, const ShortcutSpec& s) {
    out.beginStructure();
    out << s.id << s.properties;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, ShortcutSpec& s) {
    in.beginStructure();
    in >> s.id >> s.properties;
    in.endStructure();
    return in;
}
}  // namespace padex::platform::portal
Q_DECLARE_METATYPE(padex::platform::portal::ShortcutSpec)

namespace padex::platform::portal {
namespace {

const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The trigger the portal is asked for, in the shortcut syntax of the XDG specification;
// empty for a key without one here.
QString TriggerOf(uint8_t key) {
    if (key >= vk::kF1 && key <= vk::kF12) return QStringLiteral("F%1").arg(key - vk::kF1 + 1);
    if (vk::IsDigit(key) || vk::IsLetter(key)) return QString(QChar(key));
    return {};
}

QString ShortcutId(int id) { return QStringLiteral("padex-%1").arg(id); }

constexpr int kRetriesAfterRestart = 2;
constexpr int kRetryDelayMs = 200;

class PortalHotKey final : public HotKey {
    Q_OBJECT
public:
    explicit PortalHotKey(Notice notice) : notice_(notice), bus_(QDBusConnection::sessionBus()) {
        qDBusRegisterMetaType<ShortcutSpec>();
        qDBusRegisterMetaType<QList<ShortcutSpec>>();
        sender_ = SenderName(bus_);
        // The whole message: a slot with the signal's own argument types is not matched for
        // the object path in Qt 6.4.
        bus_.connect(kService, kPath, kShortcuts, QStringLiteral("Activated"), this,
                     SLOT(onActivated(QDBusMessage)));
        // A portal that restarts forgets our shortcut session: the keys are bound again with
        // the new one, so F9 is not dead for the rest of the program's life.
        auto* watcher =
            new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& newOwner) {
                    stopListening();
                    // Gone with the old portal: nothing to close.
                    session_.clear();
                    step_ = Step::Idle;
                    retriesAfterRestart_ = kRetriesAfterRestart;
                    if (!newOwner.isEmpty() && !keys_.empty()) restart();
                });
    }
    ~PortalHotKey() override { closeSession(); }

    bool registerKey(int id, uint8_t virtualKey) override {
        if (TriggerOf(virtualKey).isEmpty()) {
            problem_ = "no shortcut name for this key";
            return false;
        }
        if (!GlobalShortcutsAvailable()) {
            problem_ = "the desktop portal offers no global shortcuts";
            return false;
        }
        keys_[id] = virtualKey;
        restart();
        return true;
    }

    void unregisterKey(int id) override {
        if (keys_.erase(id) == 0) return;
        restart();
    }

    std::string problem() const override { return problem_; }

private slots:
    void onResponse(uint code, const QVariantMap& results) {
        stopListening();
        // KDE still holds the session the old portal made under our handle, and refuses a new
        // one there; the new portal closes that old one as it refuses, which frees F9, so the
        // next attempt binds it.
        if (code == 2 && step_ == Step::Creating && retriesAfterRestart_ > 0) {
            --retriesAfterRestart_;
            QTimer::singleShot(kRetryDelayMs, this, [this] {
                if (step_ == Step::Creating && listening_.isEmpty()) restart();
            });
            return;
        }
        if (code != 0) return fail(code == 1 ? "cancelled" : "refused");
        if (step_ == Step::Creating) {
            session_ = SessionHandle(results);
            if (session_.isEmpty()) return fail("no session handle");
            retriesAfterRestart_ = 0;
            // KDE 5.27 binds the shortcuts handed to CreateSession and answers BindShortcuts
            // by opening System Settings at every start; a newer portal (1.20, KDE 6) passes
            // them no longer, and only BindShortcuts binds. Which one this is shows in the
            // session's list. Other desktops bind with BindShortcuts, as the portal documents.
            if (IsKdeDesktop())
                list();
            else
                bind();
        } else if (step_ == Step::Listing) {
            if (holdsAll(results))
                step_ = Step::Bound;
            else
                bind();
        } else if (step_ == Step::Binding) {
            step_ = Step::Bound;
        }
    }

    // Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options)
    void onActivated(const QDBusMessage& message) {
        const QVariantList args = message.arguments();
        if (args.size() < 2 || session_.isEmpty()) return;
        const QString session = args[0].value<QDBusObjectPath>().path();
        const QString shortcut = args[1].toString();
        if (session != session_) return;
        for (const auto& [id, vk] : keys_)
            if (ShortcutId(id) == shortcut) emit pressed(id, vk);
    }

private:
    enum class Step { Idle, Creating, Listing, Binding, Bound, Failed };

    // A session binds its shortcuts once: a change of keys takes a new session. Its handle is
    // the same every time: KDE keeps a session's keys under its handle's token, and a portal
    // that restarted never closed the old session there, which keeps F9 and reports each press
    // under the old handle; the same handle takes the keys over and is the one we listen for.
    void restart() {
        closeSession();
        if (keys_.empty()) return;
        step_ = Step::Creating;
        call(QStringLiteral("CreateSession"), {},
             {{QStringLiteral("session_handle_token"), QStringLiteral("padexkeys")},
              {QStringLiteral("shortcuts"), QVariant::fromValue(specs())}});
    }

    QList<ShortcutSpec> specs() const {
        QList<ShortcutSpec> specs;
        for (const auto& [id, vk] : keys_)
            specs.append({ShortcutId(id),
                          {{QStringLiteral("description"),
                            QCoreApplication::translate("PortalHotKey", "读取设备编号")},
                           {QStringLiteral("preferred_trigger"), TriggerOf(vk)}}});
        return specs;
    }

    void list() {
        step_ = Step::Listing;
        call(QStringLiteral("ListShortcuts"), {QVariant::fromValue(QDBusObjectPath(session_))}, {});
    }

    // Whether the session's shortcuts (a ListShortcuts answer) hold every key of ours.
    bool holdsAll(const QVariantMap& results) const {
        const auto listed =
            qdbus_cast<QList<ShortcutSpec>>(results.value(QStringLiteral("shortcuts")));
        for (const auto& [id, vk] : keys_) {
            const bool held = std::any_of(listed.begin(), listed.end(),
                                          [&](const auto& s) { return s.id == ShortcutId(id); });
            if (!held) return false;
        }
        return true;
    }

    void bind() {
        step_ = Step::Binding;
        call(QStringLiteral("BindShortcuts"),
             {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(specs()),
              QString()},
             {});
    }

    // A request the portal answers with Response on a path that follows from our name and the
    // token: listened for before the call.
    void call(const QString& method, QVariantList arguments, QVariantMap options) {
        const QString handle = token();
        options.insert(QStringLiteral("handle_token"), handle);
        listening_ = RequestPath(sender_, handle);
        bus_.connect(kService, listening_, kRequest, QStringLiteral("Response"), this,
                     SLOT(onResponse(uint, QVariantMap)));
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kShortcuts, method);
        arguments.append(options);
        message.setArguments(arguments);
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, kCallTimeoutMs), this);
        // A call to a portal that has since gone fails late ("disconnected without replying"),
        // after the call to its successor: only the request still waited for fails, or F9
        // would be dropped with the new portal's answer. A restarting portal can change hands
        // twice, so a failed attempt after a restart is made again.
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, watcher, path = listening_] {
                    watcher->deleteLater();
                    if (!watcher->isError() || listening_ != path) return;
                    stopListening();
                    if (step_ == Step::Creating && retriesAfterRestart_ > 0) {
                        --retriesAfterRestart_;
                        QTimer::singleShot(kRetryDelayMs, this, [this] {
                            if (step_ == Step::Creating && listening_.isEmpty()) restart();
                        });
                        return;
                    }
                    fail(watcher->error().message().toStdString());
                });
    }

    void stopListening() {
        if (listening_.isEmpty()) return;
        bus_.disconnect(kService, listening_, kRequest, QStringLiteral("Response"), this,
                        SLOT(onResponse(uint, QVariantMap)));
        listening_.clear();
    }

    void fail(const std::string& why) {
        step_ = Step::Failed;
        problem_ = why;
        if (notice_)
            notice_->log(QString::fromStdString(
                Tr("PortalHotKey",
                   "桌面未接受全局快捷键F9（可把 padex-config --read-id 设为桌面快捷键）：") +
                why));
    }

    void closeSession() {
        stopListening();
        if (!session_.isEmpty())
            bus_.asyncCall(QDBusMessage::createMethodCall(kService, session_, kSession,
                                                          QStringLiteral("Close")));
        session_.clear();
        step_ = Step::Idle;
    }

    QString token() { return QStringLiteral("padexkey%1").arg(++tokens_); }

    Notice notice_;
    QDBusConnection bus_;
    QString sender_;
    std::map<int, uint8_t> keys_;
    Step step_ = Step::Idle;
    QString session_;
    QString listening_;
    std::string problem_;
    unsigned tokens_ = 0;
    int retriesAfterRestart_ = 0;
};

}  // namespace

bool GlobalShortcutsAvailable() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({kShortcuts, QStringLiteral("version")});
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(get, QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage &&
           reply.arguments().value(0).value<QDBusVariant>().variant().toUInt() > 0;
}

std::unique_ptr<HotKey> CreatePortalHotKey(Notice notice) {
    return std::make_unique<PortalHotKey>(notice);
}

}  // namespace padex::platform::portal

#include "PortalHotKey.moc"
