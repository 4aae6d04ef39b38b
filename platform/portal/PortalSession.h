#pragma once
// The conversation with the remote-desktop portal. It lives on a thread of its own with an
// event loop, for the portal answers requests with signals; PortalDesktop brings every call
// there, one at a time.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Desktop.h"
#include "platform/portal/PortalDesktop.h"
#include "platform/portal/Streams.h"

class QEventLoop;

namespace padex::platform::portal {

class EisLink;

class PortalSession : public QObject {
    Q_OBJECT
public:
    // consentWait: how long an action waits for the owner to answer a consent dialog.
    PortalSession(Notice notice, std::chrono::milliseconds consentWait,
                  std::chrono::milliseconds ownerAnswerLimit);
    ~PortalSession() override;

    // A key that no layout gives a symbol (evdev code), for the settle of a new session: it
    // wakes the keyboard without reaching an application or input method. Set before use.
    void setSilentKey(std::optional<int> evdevCode) { silentKey_ = evdevCode; }

    // Opens a session unless one is open; not performed when none can be had now. After a
    // failure no new attempt is made for a while, so a run of keys asks the owner once.
    Outcome ensureOpen();
    Outcome key(int evdevCode, bool down);
    Outcome moveTo(int x, int y);
    Outcome leftButton(bool down);
    // Ends a wait for the portal and every later attempt (the process is ending).
    void abort();
    // A consent dialog is open and unanswered: every action is refused until it is answered.
    // Read from any thread.
    bool awaitingOwner() const { return awaitingOwner_; }

private slots:
    void onResponse(uint code, const QVariantMap& results);
    void onClosed(const QVariantMap& details);
    void onOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    bool open();
    bool openOnce();
    // The session the portal started with these results is put to use.
    void begin(const QVariantMap& results);
    // The owner answered the dialog after the wait for it had ended.
    void onLateStart(uint code, const QVariantMap& results);
    void stopAwaiting();
    void close();
    // The session is gone or unusable: what it holds is released (without waiting for an
    // answer) and the next action opens a new one.
    void drop();
    // Lets go of every key and the button held, without waiting for an answer.
    void releaseHeld();
    void noteReleased(int evdevCode);
    // Refuses every action at once until the portal answers a call queued behind the rest.
    void stall();
    void settle();
    // Keys and clicks over EIS where the portal offers it (ConnectToEIS): false, and the
    // D-Bus calls stay, where it does not or the connection fails.
    bool connectEis();
    // The EIS link while it is up; a link the desktop ended is let go here.
    EisLink* eis();
    // A short call the portal answers at once when it is running; false after a short wait.
    bool responsive();
    // A portal method that answers through a request object: its results once the portal
    // responds with success; nullopt (and problem_) otherwise.
    // With unanswered given, a request unanswered in time stays listened for: its paths are
    // put there.
    std::optional<QVariantMap> request(const QString& interface, const QString& method,
                                       QVariantList arguments, QVariantMap options, int timeoutMs,
                                       QStringList* unanswered = nullptr);
    Outcome notify(const char* method, const QVariantList& arguments);
    void sendAndForget(const char* method, const QVariantList& arguments);
    // The restore token of the owner's last grant, kept between runs of the program.
    QString storedToken() const;
    void storeToken(const QString& token);
    // `text` is a source text of context "PortalSession" (QT_TRANSLATE_NOOP).
    void say(const char* text, const QString& detail = {});

    Notice notice_;
    const std::chrono::milliseconds consentWait_;
    const std::chrono::milliseconds ownerAnswerLimit_;
    QDBusConnection bus_;
    QString sender_;  // our unique bus name as request paths spell it
    PointerSpace space_;
    bool spaceConfirmed_ = false;  // a move went through with space_
    unsigned tokens_ = 0;
    bool aborted_ = false;
    uint version_ = 0;  // the RemoteDesktop interface's, read at the first open
    std::optional<int> silentKey_;
    // A call that found no answer in time: every action is refused at once until the portal
    // answers again, so a stalled portal holds no run for longer than one short wait.
    bool stalled_ = false;
    bool pinging_ = false;

    QString session_;       // empty while no session is open
    QString sessionOwner_;  // the unique bus name of the portal that made it
    QString lastReplier_;   // of the last request's answer
    bool opening_ = false;
    QString ownerAtOpen_;  // the portal's owner when the session began to be made
    bool ownerChangedWhileOpening_ = false;
    uint devices_ = 0;
    std::vector<Stream> streams_;
    std::unique_ptr<EisLink> eis_;
    std::vector<int> heldKeys_;  // evdev codes pressed and not yet released
    // Keys released lately (with when), and those the next session releases first.
    std::vector<std::pair<int, std::chrono::steady_clock::time_point>> recentlyReleased_;
    std::vector<int> releaseAtStart_;
    std::atomic<bool> awaitingOwner_{false};
    QStringList awaitingPaths_;  // the Start request still listened for after the wait
    std::chrono::steady_clock::time_point awaitingSince_;  // the dialog's opening
    QString offeredToken_;  // the restore token that Start was offered
    bool buttonHeld_ = false;
    std::optional<std::chrono::steady_clock::time_point> failedAt_;

    QEventLoop* wait_ = nullptr;
    std::optional<std::pair<uint, QVariantMap>> response_;
    QString problem_;
    std::string lastFailure_;  // why the last open failed, for the actions refused after it
};

}  // namespace padex::platform::portal
