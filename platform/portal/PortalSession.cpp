#include "platform/portal/PortalSession.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include <unistd.h>

#include "base/Translate.h"
#include "platform/Outcomes.h"
#include "platform/portal/Keymap.h"
#include "platform/portal/OwnerChange.h"
#include "platform/portal/PortalNames.h"
#ifdef PADEX_HAVE_LIBEI
#include "platform/portal/EisLink.h"
#endif

namespace padex::platform::portal {
namespace {

const QString kRemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");

constexpr uint kKeyboard = 1, kPointer = 2;  // device types
constexpr uint kMonitor = 1;                 // source type
constexpr uint kReleased = 0, kPressed = 1;
// A new session's devices reach the focused client only once it has bound them: events sent
// at once after Start are lost.
constexpr unsigned long kSettleMs = 300;
constexpr auto kRetryAfterFailure = std::chrono::seconds(10);
constexpr size_t kMaxStreams = 64;
constexpr int kOpenAttempts = 3;
// How long the desktop may take to give the EIS devices before the D-Bus calls serve instead.
constexpr int kEisStartTimeoutMs = 2000;
constexpr int kEisSettleTimeoutMs = 500;
#ifdef PADEX_HAVE_LIBEI
constexpr bool kHaveLibei = true;
#else
constexpr bool kHaveLibei = false;
#endif
// A key, move or click the portal has not taken within this is abandoned: a key delivered
// later than its line would type out of turn, and a key held past its release auto-repeats.
constexpr int kInputTimeoutMs = 250;
// Asks the portal whether it answers at all, before a key or a click goes down.
constexpr int kPingTimeoutMs = 250;
constexpr uint kPersistUntilRevoked = 2;
// A portal that ends this soon after passing on a key's release may not have delivered it.
constexpr auto kReleaseMayBeLost = std::chrono::seconds(1);
constexpr size_t kMaxRecentlyReleased = 16;
constexpr size_t kMaxTokenBytes = 4096;  // a stored token longer than this is not sent
const QString kTokenKey = QStringLiteral("RemoteDesktop/RestoreToken");

// Errors after which the session is gone: the portal left the bus, or it no longer knows the
// session (GNOME's "Invalid session", KDE's unknown object).
bool IsDeadSession(const QDBusError& error) {
    switch (error.type()) {
        case QDBusError::ServiceUnknown:
        case QDBusError::UnknownObject:
        case QDBusError::UnknownInterface:
        case QDBusError::Disconnected:
        case QDBusError::AccessDenied:
        case QDBusError::NoServer:
            return true;
        default:
            return error.message().contains(QStringLiteral("session"), Qt::CaseInsensitive);
    }
}

QString TokenFile() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("padex"),
                     QStringLiteral("remote-desktop"))
        .fileName();
}

QVariant Path(const QString& path) { return QVariant::fromValue(QDBusObjectPath(path)); }

bool ReadPair(const QVariant& value, int& a, int& b) {
    if (!value.canConvert<QDBusArgument>()) return false;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginStructure();
    argument >> a >> b;
    argument.endStructure();
    return true;
}

std::vector<Stream> ReadStreams(const QVariant& value) {
    std::vector<Stream> streams;
    if (!value.canConvert<QDBusArgument>()) return streams;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        Stream stream;
        QVariantMap properties;
        argument.beginStructure();
        argument >> stream.node >> properties;
        argument.endStructure();
        stream.placed = ReadPair(properties.value(QStringLiteral("position")), stream.x, stream.y);
        ReadPair(properties.value(QStringLiteral("size")), stream.width, stream.height);
        if (streams.size() < kMaxStreams) streams.push_back(stream);
    }
    argument.endArray();
    return streams;
}

PointerSpace SpaceOfThisDesktop() {
    return IsKdeDesktop() ? PointerSpace::Desktop : PointerSpace::Stream;
}

}  // namespace

std::string AwaitingOwnerReason() { return Tr("PortalSession", "远程桌面许可对话框尚未应答"); }

PortalSession::PortalSession(Notice notice, std::chrono::milliseconds consentWait,
                             std::chrono::milliseconds ownerAnswerLimit)
    : notice_(notice),
      consentWait_(consentWait),
      ownerAnswerLimit_(ownerAnswerLimit),
      bus_(QDBusConnection::sessionBus()),
      space_(SpaceOfThisDesktop()) {
    sender_ = SenderName(bus_);
    // A portal that restarts (a crash, an update) forgets every session: ours is dropped then,
    // and the next action opens one with the new portal.
    auto* watcher =
        new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &PortalSession::onOwnerChanged);
}

#ifndef PADEX_HAVE_LIBEI
// Without libei no link is ever made; this stands in for its type alone.
class EisLink {
public:
    bool connected() const { return false; }
    void poll() {}
    bool hasKeyboard() const { return false; }
    bool hasPointer() const { return false; }
    void key(int, bool) {}
    bool moveTo(int, int) { return false; }
    void leftButton(bool) {}
    bool sync(int) { return false; }
};
#endif

PortalSession::~PortalSession() { close(); }

void PortalSession::say(const char* text, const QString& detail) {
    if (!notice_) return;
    notice_->log(QCoreApplication::translate("PortalSession", text) + detail);
}

Outcome PortalSession::ensureOpen() {
    if (aborted_) return NotPerformed(Tr("PortalSession", "程序正在结束"));
    if (stalled_) return NotPerformed(Tr("PortalSession", "远程桌面门户没有应答"));
    const auto now = std::chrono::steady_clock::now();
    if (awaitingOwner_) {
        if (now - awaitingSince_ < ownerAnswerLimit_) return NotPerformed(AwaitingOwnerReason());
        // Closing the session takes a dialog still open with it; this action asks anew.
        say(QT_TRANSLATE_NOOP("PortalSession", "远程桌面许可对话框久未应答，已关闭；重新询问"));
        close();
    }
    if (!session_.isEmpty()) return Performed();
    if (failedAt_ && now - *failedAt_ < kRetryAfterFailure) return NotPerformed(lastFailure_);
    if (!responsive()) return NotPerformed(Tr("PortalSession", "远程桌面门户没有应答"));
    if (open()) {
        failedAt_.reset();
        return Performed();
    }
    if (awaitingOwner_) return NotPerformed(AwaitingOwnerReason());
    failedAt_ = now;
    lastFailure_ = Tr("PortalSession", "无法开始远程桌面会话：") + problem_.toStdString();
    return NotPerformed(lastFailure_);
}

// A portal that changes hands while a session is being made (the bus starts a new one, an
// update replaces it) leaves that session half made with the old one: it is made again with
// the new one. A restart can change hands twice (the bus starts one on demand, and the one
// started by hand replaces it), so there are three attempts.
bool PortalSession::open() {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        opening_ = true;
        ownerChangedWhileOpening_ = false;
        ownerAtOpen_ =
            bus_.interface() ? bus_.interface()->serviceOwner(kService).value() : QString();
        const bool opened = openOnce();
        opening_ = false;
        if (!ownerChangedWhileOpening_) return opened;
        session_.clear();
        devices_ = 0;
        streams_.clear();
        version_ = 0;
    }
    problem_ = QStringLiteral("the desktop portal changed while the session was made");
    return false;
}

bool PortalSession::openOnce() {
    if (version_ == 0) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get.setArguments({kRemoteDesktop, QStringLiteral("version")});
        const QDBusMessage reply = bus_.call(get, QDBus::Block, kCallTimeoutMs);
        version_ = reply.type() == QDBusMessage::ReplyMessage
                       ? reply.arguments().value(0).value<QDBusVariant>().variant().toUInt()
                       : 0;
        if (version_ == 0) version_ = 1;
    }
    const std::optional<QVariantMap> created = request(
        kRemoteDesktop, QStringLiteral("CreateSession"), {},
        {{QStringLiteral("session_handle_token"), QStringLiteral("padex%1").arg(++tokens_)}},
        kCallTimeoutMs);
    const auto failed = [this] {
        if (ownerChangedWhileOpening_) return false;  // made again with the new portal
        say(QT_TRANSLATE_NOOP("PortalSession", "无法开始远程桌面会话，按键和点击未执行："),
            problem_);
        close();
        return false;
    };
    if (created) {
        session_ = SessionHandle(*created);
        // Qt 6.8 leaves the sender of a blocking call's reply unset: the bus names the owner.
        sessionOwner_ = lastReplier_;
        if (sessionOwner_.isEmpty() && bus_.interface())
            sessionOwner_ = bus_.interface()->serviceOwner(kService).value();
        if (session_.isEmpty()) problem_ = QStringLiteral("no session handle");
    }
    if (session_.isEmpty()) return failed();
    bus_.connect(kService, session_, kSession, QStringLiteral("Closed"), this,
                 SLOT(onClosed(QVariantMap)));

    // From version 2 the owner's grant is remembered: the token of the last Start opens the
    // next session without a dialog. Each token serves once; Start hands out the next.
    QVariantMap devices{{QStringLiteral("types"), QVariant::fromValue(kKeyboard | kPointer)}};
    const QString token = version_ >= 2 ? storedToken() : QString();
    if (version_ >= 2) {
        devices.insert(QStringLiteral("persist_mode"), QVariant::fromValue(kPersistUntilRevoked));
        if (!token.isEmpty()) devices.insert(QStringLiteral("restore_token"), token);
    }
    // KDE's EIS pointer moves on the whole desktop with no screen shared, and a share needs
    // a GPU there: where the portal offers EIS, input alone is asked for. GNOME places its EIS
    // pointer on the shared screens, so they are asked for as before.
    const bool inputAlone = kHaveLibei && IsKdeDesktop() && version_ >= 2;
    const bool started =
        request(kRemoteDesktop, QStringLiteral("SelectDevices"), {Path(session_)}, devices,
                kCallTimeoutMs) &&
        (inputAlone || request(kScreenCast, QStringLiteral("SelectSources"), {Path(session_)},
                               {{QStringLiteral("types"), QVariant::fromValue(kMonitor)},
                                {QStringLiteral("multiple"), true}},
                               kCallTimeoutMs));
    if (!started) return failed();
    // The owner's answer to a consent dialog is waited for a while; a dialog still open then
    // is left open, and its answer, when it comes, serves the actions after it. Meanwhile
    // every action is refused at once, so no run waits behind the dialog.
    awaitingOwner_ = true;
    awaitingSince_ = std::chrono::steady_clock::now();
    QStringList unanswered;
    const std::optional<QVariantMap> results =
        request(kRemoteDesktop, QStringLiteral("Start"), {Path(session_), QString()}, {},
                int(consentWait_.count()), &unanswered);
    if (!results && !unanswered.isEmpty()) {
        awaitingPaths_ = unanswered;
        offeredToken_ = token;
        say(QT_TRANSLATE_NOOP("PortalSession",
                              "远程桌面许可对话框尚未应答：应答之前按键和点击不执行"));
        return false;
    }
    awaitingOwner_ = false;
    if (!results) {
        // A token the portal would not honour is not offered again.
        if (!token.isEmpty()) storeToken({});
        return failed();
    }
    begin(*results);
    return true;
}

void PortalSession::begin(const QVariantMap& results) {
    if (version_ >= 2) storeToken(results.value(QStringLiteral("restore_token")).toString());
    devices_ = results.value(QStringLiteral("devices")).toUInt();
    streams_ = ReadStreams(results.value(QStringLiteral("streams")));
    const bool overEis = (devices_ & (kKeyboard | kPointer)) && connectEis();
    if (!(devices_ & kKeyboard))
        say(QT_TRANSLATE_NOOP(
            "PortalSession",
            "远程桌面未授予键盘，按键不会执行（请在许可对话框中打开“允许远程交互”）"));
    if (!(devices_ & kPointer))
        say(QT_TRANSLATE_NOOP(
            "PortalSession",
            "远程桌面未授予鼠标，点击不会执行（请在许可对话框中打开“允许远程交互”）"));
    else if (streams_.empty() && !(overEis && eis_->hasPointer()))
        say(QT_TRANSLATE_NOOP("PortalSession", "远程桌面未给出屏幕，点击不会执行"));
    else if (!(overEis && eis_->hasPointer()) && !PlacesKnown(streams_))
        say(QT_TRANSLATE_NOOP("PortalSession",
                              "远程桌面共享了多个屏幕，却未说明它们的位置：点击不会执行"));
    if (devices_ & (kKeyboard | kPointer))
        say(QT_TRANSLATE_NOOP("PortalSession", "远程桌面会话已开始"));
    if (devices_ & kKeyboard) {
        EisLink* link = eis();
        for (const int code : releaseAtStart_) {
            if (link && link->hasKeyboard())
                link->key(code, false);
            else
                notify("NotifyKeyboardKeycode", {code, kReleased});
        }
    }
    releaseAtStart_.clear();
    settle();
}

void PortalSession::onLateStart(uint code, const QVariantMap& results) {
    stopAwaiting();
    if (code == 0) {
        begin(results);
        return;
    }
    if (!offeredToken_.isEmpty()) storeToken({});
    problem_ = code == 1 ? QStringLiteral("Start: cancelled") : QStringLiteral("Start: refused");
    say(QT_TRANSLATE_NOOP("PortalSession", "无法开始远程桌面会话，按键和点击未执行："), problem_);
    close();
    failedAt_ = std::chrono::steady_clock::now();
    lastFailure_ = Tr("PortalSession", "无法开始远程桌面会话：") + problem_.toStdString();
}

void PortalSession::stopAwaiting() {
    for (const QString& path : awaitingPaths_)
        bus_.disconnect(kService, path, kRequest, QStringLiteral("Response"), this,
                        SLOT(onResponse(uint, QVariantMap)));
    awaitingPaths_.clear();
    offeredToken_.clear();
    awaitingOwner_ = false;
}

// The first events of a session wake its devices. No key an application or an input method
// acts on (a Shift tap toggles the language of common input methods): a key without a
// symbol, and a pointer nudge there and back.
void PortalSession::settle() {
    // The desktop has resumed the EIS devices, so they are bound: a round trip after the
    // silent key is all the settling they need.
    if (EisLink* link = eis(); link && link->hasKeyboard()) {
        if (silentKey_) {
            link->key(*silentKey_, true);
            link->key(*silentKey_, false);
        }
        link->sync(kEisSettleTimeoutMs);
        return;
    }
    // GNOME loses a new keyboard's first key; a release alone does not wake it.
    if ((devices_ & kKeyboard) && silentKey_) {
        notify("NotifyKeyboardKeycode", {*silentKey_, kPressed});
        notify("NotifyKeyboardKeycode", {*silentKey_, kReleased});
    }
    if (devices_ & kPointer) {
        notify("NotifyPointerMotion", {1.0, 0.0});
        notify("NotifyPointerMotion", {-1.0, 0.0});
    }
    QThread::msleep(kSettleMs);
}

void PortalSession::close() {
    stopAwaiting();
    eis_.reset();
    if (session_.isEmpty()) return;
    bus_.disconnect(kService, session_, kSession, QStringLiteral("Closed"), this,
                    SLOT(onClosed(QVariantMap)));
    // Not waited for: a portal that hangs must not hold up the program's end.
    bus_.send(
        QDBusMessage::createMethodCall(kService, session_, kSession, QStringLiteral("Close")));
    session_.clear();
}

void PortalSession::drop() {
    if (session_.isEmpty()) return;
    releaseHeld();
    close();
}

void PortalSession::releaseHeld() {
    if (EisLink* link = eis(); link && (link->hasKeyboard() || link->hasPointer())) {
        for (const int code : heldKeys_) link->key(code, false);
        if (buttonHeld_) link->leftButton(false);
    } else {
        for (const int code : heldKeys_) sendAndForget("NotifyKeyboardKeycode", {code, kReleased});
        if (buttonHeld_) sendAndForget("NotifyPointerButton", {kEvdevLeftButton, kReleased});
    }
    heldKeys_.clear();
    buttonHeld_ = false;
}

void PortalSession::onOwnerChanged(const QString&, const QString&, const QString& newOwner) {
    switch (ClassifyOwnerChange({opening_, ownerAtOpen_, !session_.isEmpty(), sessionOwner_},
                                newOwner)) {
        case OwnerChange::Ignore:
            return;
        case OwnerChange::Reopen:
            ownerChangedWhileOpening_ = true;
            if (wait_) wait_->quit();  // no answer comes from the old portal
            return;
        case OwnerChange::Drop:
            break;
    }
    // The old portal took its sessions with it: nothing to close there. What it had yet to pass
    // on to the desktop is lost, a key's release among them, and KDE's desktop holds such a
    // key down (auto-repeating) for every session: the next session releases it.
    const bool hadSession = !session_.isEmpty();
    const auto now = std::chrono::steady_clock::now();
    const auto keep = [this](int code) {
        if (std::find(releaseAtStart_.begin(), releaseAtStart_.end(), code) ==
                releaseAtStart_.end() &&
            releaseAtStart_.size() < kMaxRecentlyReleased)
            releaseAtStart_.push_back(code);
    };
    for (const int code : heldKeys_) keep(code);
    for (const auto& [code, at] : recentlyReleased_)
        if (now - at < kReleaseMayBeLost) keep(code);
    recentlyReleased_.clear();
    if (hadSession)
        bus_.disconnect(kService, session_, kSession, QStringLiteral("Closed"), this,
                        SLOT(onClosed(QVariantMap)));
    stopAwaiting();
    session_.clear();
    eis_.reset();
    heldKeys_.clear();
    buttonHeld_ = false;
    devices_ = 0;
    streams_.clear();
    stalled_ = false;
    failedAt_.reset();
    version_ = 0;
    if (hadSession || newOwner.isEmpty()) {
        if (newOwner.isEmpty())
            say(QT_TRANSLATE_NOOP("PortalSession",
                                  "桌面门户已退出，下次操作时重新开始远程桌面会话"));
        else
            say(QT_TRANSLATE_NOOP("PortalSession",
                                  "桌面门户已重新启动，下次操作时重新开始远程桌面会话"));
    }
}

bool PortalSession::responsive() {
    if (stalled_) return false;
    // A property of the interface, not the bus's Peer.Ping: that one a D-Bus library may
    // answer on a thread of its own while the portal itself is stuck.
    QDBusMessage ping = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ping.setArguments({kRemoteDesktop, QStringLiteral("version")});
    const QDBusMessage reply = bus_.call(ping, QDBus::Block, kPingTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    const QDBusError::ErrorType error = QDBusError(reply).type();
    if (error != QDBusError::NoReply && error != QDBusError::Timeout) return true;
    // Stalled (stopped, or hanging in a call of its own): refuse at once until it answers.
    // Only the ping waits in its queue, so nothing is typed late when it wakes.
    stall();
    return false;
}

void PortalSession::stall() {
    if (stalled_) return;
    stalled_ = true;
    if (!pinging_) {
        pinging_ = true;
        QDBusMessage ping = QDBusMessage::createMethodCall(
            kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        ping.setArguments({kRemoteDesktop, QStringLiteral("version")});
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ping), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
            watcher->deleteLater();
            pinging_ = false;
            stalled_ = false;  // answered, or gone (a new owner is met as such)
        });
    }
    say(QT_TRANSLATE_NOOP("PortalSession", "远程桌面门户没有应答，按键和点击暂不执行"));
}

void PortalSession::abort() {
    aborted_ = true;
    if (wait_) wait_->quit();
}

void PortalSession::onResponse(uint code, const QVariantMap& results) {
    // No request waits while the owner's answer is awaited: this is that answer.
    if (!wait_ && !awaitingPaths_.isEmpty()) return onLateStart(code, results);
    response_.emplace(code, results);
    if (wait_) wait_->quit();
}

void PortalSession::onClosed(const QVariantMap&) {
    if (session_.isEmpty()) return;
    bus_.disconnect(kService, session_, kSession, QStringLiteral("Closed"), this,
                    SLOT(onClosed(QVariantMap)));
    stopAwaiting();
    session_.clear();
    eis_.reset();
    heldKeys_.clear();
    buttonHeld_ = false;
    say(QT_TRANSLATE_NOOP("PortalSession", "远程桌面会话已结束，下次操作时重新开始"));
}

std::optional<QVariantMap> PortalSession::request(const QString& interface, const QString& method,
                                                  QVariantList arguments, QVariantMap options,
                                                  int timeoutMs, QStringList* unanswered) {
    // The request's path follows from our name and the token, so its Response is listened for
    // before the call can cause it.
    const QString token = QStringLiteral("padex%1").arg(++tokens_);
    options.insert(QStringLiteral("handle_token"), token);
    const QString path = RequestPath(sender_, token);
    auto listen = [this](const QString& p, bool on) {
        if (on)
            bus_.connect(kService, p, kRequest, QStringLiteral("Response"), this,
                         SLOT(onResponse(uint, QVariantMap)));
        else
            bus_.disconnect(kService, p, kRequest, QStringLiteral("Response"), this,
                            SLOT(onResponse(uint, QVariantMap)));
    };
    listen(path, true);
    response_.reset();

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    arguments.append(options);
    call.setArguments(arguments);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    lastReplier_ = reply.service();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        listen(path, false);
        problem_ = reply.errorMessage();
        return std::nullopt;
    }
    // An older portal may pick a path of its own.
    const QString actual = reply.arguments().value(0).value<QDBusObjectPath>().path();
    const bool other = !actual.isEmpty() && actual != path;
    if (other) listen(actual, true);

    if (!response_ && !aborted_ && !ownerChangedWhileOpening_) {
        QEventLoop loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        wait_ = &loop;
        loop.exec();
        wait_ = nullptr;
    }
    if (!response_ && unanswered && !aborted_ && !ownerChangedWhileOpening_) {
        // Still listened for: the answer may come later.
        *unanswered = other ? QStringList{path, actual} : QStringList{path};
        problem_ = method + QStringLiteral(": no answer yet");
        return std::nullopt;
    }
    listen(path, false);
    if (other) listen(actual, false);
    if (!response_) {
        problem_ = aborted_ ? QStringLiteral("ended") : method + QStringLiteral(": no answer");
        return std::nullopt;
    }
    if (response_->first != 0) {
        problem_ = method + (response_->first == 1 ? QStringLiteral(": cancelled")
                                                   : QStringLiteral(": refused"));
        return std::nullopt;
    }
    return response_->second;
}

Outcome PortalSession::notify(const char* method, const QVariantList& arguments) {
    if (session_.isEmpty()) return NotPerformed(Tr("PortalSession", "远程桌面会话已结束"));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kRemoteDesktop, QLatin1String(method));
    call.setArguments(QVariantList{Path(session_), QVariantMap{}} + arguments);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kInputTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) return Performed();
    const QDBusError error(reply);
    if (error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout) {
        // What this call pressed, should the portal take it late, goes up with it. The session
        // is kept: a new one would ask the owner again (GNOME), and a slow portal is no dead one.
        releaseHeld();
        stall();
        return NotPerformed(Tr("PortalSession", "远程桌面没有及时应答"));
    }
    if (IsDeadSession(error)) drop();
    return NotPerformed(Tr("PortalSession", "远程桌面拒绝了操作：") +
                        reply.errorMessage().toStdString());
}

void PortalSession::sendAndForget(const char* method, const QVariantList& arguments) {
    if (session_.isEmpty()) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kRemoteDesktop, QLatin1String(method));
    call.setArguments(QVariantList{Path(session_), QVariantMap{}} + arguments);
    bus_.send(call);
}

QString PortalSession::storedToken() const {
    QFile file(TokenFile());
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray token = file.read(kMaxTokenBytes + 1).trimmed();
    return token.size() > qsizetype(kMaxTokenBytes) ? QString() : QString::fromUtf8(token);
}

// The token lets this user's programs open a session without asking: the file is the
// user's alone.
void PortalSession::storeToken(const QString& token) {
    QFile file(TokenFile());
    if (token.isEmpty()) {
        file.remove();
        return;
    }
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(token.toUtf8());
}

bool PortalSession::connectEis() {
#ifdef PADEX_HAVE_LIBEI
    // GNOME 48's mutter takes the connection and resumes its devices, then delivers none of
    // their keys or clicks, with no word of it to either side: a key sent there would be lost
    // while logged as pressed. Its D-Bus calls arrive; and once a session has an EIS
    // connection the portal refuses them, so GNOME is not asked for one.
    if (version_ < 2 || !IsKdeDesktop()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kRemoteDesktop,
                                                       QStringLiteral("ConnectToEIS"));
    call.setArguments({Path(session_), QVariantMap{}});
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    QString problem;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        const auto socket = reply.arguments().first().value<QDBusUnixFileDescriptor>();
        // The descriptor object closes its own copy; the link takes a duplicate.
        const int fd = socket.isValid() ? ::dup(socket.fileDescriptor()) : -1;
        if (fd >= 0) {
            std::string why;
            eis_ = EisLink::Connect(fd, kEisStartTimeoutMs, &why);
            problem = QString::fromStdString(why);
        } else {
            problem = QStringLiteral("no socket in the reply");
        }
    } else {
        problem = reply.errorMessage();
    }
    if (eis_) {
        say(QT_TRANSLATE_NOOP("PortalSession", "按键和点击经 EIS 连接发送"));
        return true;
    }
    say(QT_TRANSLATE_NOOP("PortalSession", "EIS 连接不可用，按键和点击改用 D-Bus 调用："), problem);
#endif
    return false;
}

EisLink* PortalSession::eis() {
    if (eis_) eis_->poll();
    if (eis_ && !eis_->connected()) {
        eis_.reset();
        say(QT_TRANSLATE_NOOP("PortalSession", "EIS 连接已结束，按键和点击改用 D-Bus 调用"));
    }
    return eis_.get();
}

Outcome PortalSession::key(int evdevCode, bool down) {
    if (!(devices_ & kKeyboard)) return NotPerformed(Tr("PortalSession", "远程桌面未授予键盘"));
    if (EisLink* link = eis(); link && link->hasKeyboard()) {
        if (down && std::find(heldKeys_.begin(), heldKeys_.end(), evdevCode) == heldKeys_.end())
            heldKeys_.push_back(evdevCode);
        if (!down) std::erase(heldKeys_, evdevCode);
        link->key(evdevCode, down);
        if (!down) noteReleased(evdevCode);
        return Performed();
    }
    if (down && !responsive()) return NotPerformed(Tr("PortalSession", "远程桌面门户没有应答"));
    // Counted as held before the call: a call that times out may still be taken late.
    if (down && std::find(heldKeys_.begin(), heldKeys_.end(), evdevCode) == heldKeys_.end())
        heldKeys_.push_back(evdevCode);
    if (!down) std::erase(heldKeys_, evdevCode);
    Outcome sent = notify("NotifyKeyboardKeycode", {evdevCode, down ? kPressed : kReleased});
    if (!down) noteReleased(evdevCode);
    return sent;
}

void PortalSession::noteReleased(int evdevCode) {
    std::erase_if(recentlyReleased_, [evdevCode](const auto& r) { return r.first == evdevCode; });
    if (recentlyReleased_.size() >= kMaxRecentlyReleased)
        recentlyReleased_.erase(recentlyReleased_.begin());
    recentlyReleased_.emplace_back(evdevCode, std::chrono::steady_clock::now());
}

Outcome PortalSession::moveTo(int x, int y) {
    if (!(devices_ & kPointer)) return NotPerformed(Tr("PortalSession", "远程桌面未授予鼠标"));
    if (EisLink* link = eis(); link && link->hasPointer())
        return link->moveTo(x, y) ? Performed() : NotPerformed(OutsideScreensReason(x, y));
    if (streams_.empty()) return NotPerformed(Tr("PortalSession", "远程桌面未给出屏幕"));
    if (!PlacesKnown(streams_))
        return NotPerformed(Tr("PortalSession", "远程桌面未说明各屏幕的位置"));
    if (!responsive()) return NotPerformed(Tr("PortalSession", "远程桌面门户没有应答"));
    std::optional<StreamPoint> point = ToStreamPoint(streams_, x, y, space_);
    if (!point) return NotPerformed(OutsideScreensReason(x, y));
    const QString session = session_;
    Outcome moved = notify("NotifyPointerMotionAbsolute", {point->node, point->x, point->y});
    if (moved || spaceConfirmed_ || session_ != session) {
        spaceConfirmed_ = spaceConfirmed_ || moved.performed;
        return moved;
    }
    // Not yet known how this portal reads a point: a refused one is tried the other way once,
    // and the way that works is kept.
    const PointerSpace other =
        space_ == PointerSpace::Stream ? PointerSpace::Desktop : PointerSpace::Stream;
    point = ToStreamPoint(streams_, x, y, other);
    if (!point) return moved;
    Outcome retried = notify("NotifyPointerMotionAbsolute", {point->node, point->x, point->y});
    if (retried) {
        space_ = other;
        spaceConfirmed_ = true;
    }
    return retried;
}

Outcome PortalSession::leftButton(bool down) {
    if (!(devices_ & kPointer)) return NotPerformed(Tr("PortalSession", "远程桌面未授予鼠标"));
    buttonHeld_ = down;
    if (EisLink* link = eis(); link && link->hasPointer()) {
        link->leftButton(down);
        return Performed();
    }
    return notify("NotifyPointerButton", {kEvdevLeftButton, down ? kPressed : kReleased});
}

}  // namespace padex::platform::portal
