#include "platform/portal/PortalSession.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "base/Language.h"
#include "platform/portal/Keymap.h"
#include "platform/portal/PortalNames.h"

namespace padex::platform::portal {
namespace {

const QString kRemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");

constexpr uint kKeyboard = 1, kPointer = 2;  // device types
constexpr uint kMonitor = 1;                 // source type
constexpr uint kReleased = 0, kPressed = 1;
constexpr int kStartTimeoutMs = 120000;  // GNOME's consent dialog waits for the owner
// A new session's devices reach the focused client only once it has bound them: events sent
// at once after Start are lost.
constexpr unsigned long kSettleMs = 300;
constexpr auto kRetryAfterFailure = std::chrono::seconds(10);
constexpr size_t kMaxStreams = 64;

QVariant Path(const QString& path) { return QVariant::fromValue(QDBusObjectPath(path)); }

void ReadPair(const QVariant& value, int& a, int& b) {
    if (!value.canConvert<QDBusArgument>()) return;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginStructure();
    argument >> a >> b;
    argument.endStructure();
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
        ReadPair(properties.value(QStringLiteral("position")), stream.x, stream.y);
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

PortalSession::PortalSession(Notice notice)
    : notice_(std::move(notice)),
      bus_(QDBusConnection::sessionBus()),
      space_(SpaceOfThisDesktop()) {
    sender_ = SenderName(bus_);
}

PortalSession::~PortalSession() { close(); }

void PortalSession::say(const char* chinese, const char* english, const QString& detail) {
    if (!notice_) return;
    std::string text(CurrentLanguage() == LanguageVariant::English ? english : chinese);
    notice_(text + detail.toStdString());
}

bool PortalSession::ensureOpen() {
    if (!session_.isEmpty()) return true;
    if (aborted_) return false;
    const auto now = std::chrono::steady_clock::now();
    if (failedAt_ && now - *failedAt_ < kRetryAfterFailure) return false;
    if (open()) {
        failedAt_.reset();
        return true;
    }
    failedAt_ = now;
    return false;
}

bool PortalSession::open() {
    notifyFailed_ = false;
    const std::optional<QVariantMap> created = request(
        kRemoteDesktop, QStringLiteral("CreateSession"), {},
        {{QStringLiteral("session_handle_token"), QStringLiteral("padex%1").arg(++tokens_)}},
        kCallTimeoutMs);
    const auto failed = [this] {
        say("无法开始远程桌面会话，按键和点击未执行：",
            "Cannot open a remote desktop session; keys and clicks were not performed: ", problem_);
        close();
        return false;
    };
    if (created) {
        session_ = SessionHandle(*created);
        if (session_.isEmpty()) problem_ = QStringLiteral("no session handle");
    }
    if (session_.isEmpty()) return failed();
    bus_.connect(kService, session_, kSession, QStringLiteral("Closed"), this,
                 SLOT(onClosed(QVariantMap)));

    const bool started =
        request(kRemoteDesktop, QStringLiteral("SelectDevices"), {Path(session_)},
                {{QStringLiteral("types"), QVariant::fromValue(kKeyboard | kPointer)}},
                kCallTimeoutMs) &&
        request(kScreenCast, QStringLiteral("SelectSources"), {Path(session_)},
                {{QStringLiteral("types"), QVariant::fromValue(kMonitor)},
                 {QStringLiteral("multiple"), true}},
                kCallTimeoutMs);
    std::optional<QVariantMap> results;
    if (started)
        results = request(kRemoteDesktop, QStringLiteral("Start"), {Path(session_), QString()}, {},
                          kStartTimeoutMs);
    if (!results) return failed();
    devices_ = results->value(QStringLiteral("devices")).toUInt();
    streams_ = ReadStreams(results->value(QStringLiteral("streams")));
    if (!(devices_ & kKeyboard))
        say("远程桌面未授予键盘，按键不会执行（请在许可对话框中打开“允许远程交互”）",
            "The remote desktop granted no keyboard: keys are not performed (switch on \"Allow "
            "remote interaction\" in the consent dialog)");
    if (!(devices_ & kPointer))
        say("远程桌面未授予鼠标，点击不会执行（请在许可对话框中打开“允许远程交互”）",
            "The remote desktop granted no pointer: clicks are not performed (switch on \"Allow "
            "remote interaction\" in the consent dialog)");
    else if (streams_.empty())
        say("远程桌面未给出屏幕，点击不会执行",
            "The remote desktop shared no screen: clicks are not performed");
    if (devices_ & (kKeyboard | kPointer))
        say("远程桌面会话已开始", "Remote desktop session started");
    settle();
    return true;
}

void PortalSession::settle() {
    if (devices_ & kKeyboard) {
        key(kEvdevLeftShift, true);
        key(kEvdevLeftShift, false);
    }
    if (devices_ & kPointer) {
        notify("NotifyPointerMotion", {1.0, 0.0});
        notify("NotifyPointerMotion", {-1.0, 0.0});
    }
    QThread::msleep(kSettleMs);
}

void PortalSession::close() {
    if (session_.isEmpty()) return;
    bus_.disconnect(kService, session_, kSession, QStringLiteral("Closed"), this,
                    SLOT(onClosed(QVariantMap)));
    // Not waited for: a portal that hangs must not hold up the program's end.
    bus_.send(
        QDBusMessage::createMethodCall(kService, session_, kSession, QStringLiteral("Close")));
    session_.clear();
}

void PortalSession::abort() {
    aborted_ = true;
    if (wait_) wait_->quit();
}

void PortalSession::onResponse(uint code, const QVariantMap& results) {
    response_.emplace(code, results);
    if (wait_) wait_->quit();
}

void PortalSession::onClosed(const QVariantMap&) {
    if (session_.isEmpty()) return;
    bus_.disconnect(kService, session_, kSession, QStringLiteral("Closed"), this,
                    SLOT(onClosed(QVariantMap)));
    session_.clear();
    say("远程桌面会话已结束，下次操作时重新开始",
        "The remote desktop session was closed; the next operation opens a new one");
}

std::optional<QVariantMap> PortalSession::request(const QString& interface, const QString& method,
                                                  QVariantList arguments, QVariantMap options,
                                                  int timeoutMs) {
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
    if (reply.type() != QDBusMessage::ReplyMessage) {
        listen(path, false);
        problem_ = reply.errorMessage();
        return std::nullopt;
    }
    // An older portal may pick a path of its own.
    const QString actual = reply.arguments().value(0).value<QDBusObjectPath>().path();
    const bool other = !actual.isEmpty() && actual != path;
    if (other) listen(actual, true);

    if (!response_ && !aborted_) {
        QEventLoop loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        wait_ = &loop;
        loop.exec();
        wait_ = nullptr;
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

bool PortalSession::notify(const char* method, const QVariantList& arguments) {
    if (session_.isEmpty()) return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kRemoteDesktop, QLatin1String(method));
    call.setArguments(QVariantList{Path(session_), QVariantMap{}} + arguments);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    if (!notifyFailed_) {
        notifyFailed_ = true;
        say("远程桌面拒绝了操作：",
            "The remote desktop refused an operation: ", reply.errorMessage());
    }
    return false;
}

bool PortalSession::grantsInput() const {
    return !session_.isEmpty() && (devices_ & (kKeyboard | kPointer));
}

void PortalSession::key(int evdevCode, bool down) {
    if (!(devices_ & kKeyboard)) return;
    notify("NotifyKeyboardKeycode", {evdevCode, down ? kPressed : kReleased});
}

void PortalSession::moveTo(int x, int y) {
    if (!(devices_ & kPointer)) return;
    const std::optional<StreamPoint> point = ToStreamPoint(streams_, x, y, space_);
    if (!point) return;
    notify("NotifyPointerMotionAbsolute", {point->node, point->x, point->y});
}

void PortalSession::leftButton(bool down) {
    if (!(devices_ & kPointer)) return;
    notify("NotifyPointerButton", {kEvdevLeftButton, down ? kPressed : kReleased});
}

}  // namespace padex::platform::portal
