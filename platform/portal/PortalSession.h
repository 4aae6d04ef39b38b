#pragma once
// The conversation with the remote-desktop portal. It lives on a thread of its own with an
// event loop, for the portal answers requests with signals; PortalDesktop brings every call
// there, one at a time.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "platform/portal/PortalDesktop.h"
#include "platform/portal/Streams.h"

class QEventLoop;

namespace padex::platform::portal {

class EisLink;

class PortalSession : public QObject {
    Q_OBJECT
public:
    explicit PortalSession(Notice notice);
    ~PortalSession() override;

    // Opens a session unless one is open; false when none can be had now. After a failure
    // no new attempt is made for a while, so a run of keys asks the owner once.
    bool ensureOpen();
    void key(int evdevCode, bool down);
    void moveTo(int x, int y);
    void leftButton(bool down);
    // Whether the open session lets keys or clicks through.
    bool grantsInput() const;
    // Ends a wait for the portal and every later attempt (the process is ending).
    void abort();

private slots:
    void onResponse(uint code, const QVariantMap& results);
    void onClosed(const QVariantMap& details);

private:
    bool open();
    void close();
    // The portal's version of the remote-desktop interface, 0 when it does not say.
    uint version();
    // Keys and clicks over EIS where the portal offers it (ConnectToEIS): false, and the
    // D-Bus calls stay, where it does not or the connection fails.
    bool connectEis();
    // The EIS link while it is up; a link the desktop ended is let go here.
    EisLink* eis();
    void settle();
    // A portal method that answers through a request object: its results once the portal
    // responds with success; nullopt (and problem_) otherwise.
    std::optional<QVariantMap> request(const QString& interface, const QString& method,
                                       QVariantList arguments, QVariantMap options, int timeoutMs);
    bool notify(const char* method, const QVariantList& arguments);
    void say(const char* chinese, const char* english, const QString& detail = {});

    Notice notice_;
    QDBusConnection bus_;
    QString sender_;  // our unique bus name as request paths spell it
    PointerSpace space_;
    unsigned tokens_ = 0;
    bool aborted_ = false;

    QString session_;  // empty while no session is open
    uint devices_ = 0;
    std::vector<Stream> streams_;
    std::unique_ptr<EisLink> eis_;
    std::optional<uint> version_;
    bool notifyFailed_ = false;  // a failed call is logged once per session
    std::optional<std::chrono::steady_clock::time_point> failedAt_;

    QEventLoop* wait_ = nullptr;
    std::optional<std::pair<uint, QVariantMap>> response_;
    QString problem_;
};

}  // namespace padex::platform::portal
