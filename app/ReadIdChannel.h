#pragma once
// `padex-config --read-id` asks the running instance to do what F9 does. Where no program may
// grab a key system-wide (Wayland), the owner binds F9 to this command as a desktop shortcut.
// The instance listens on a local socket in the user's runtime folder, which only the user
// can enter: a Unix-domain socket (app/posix), a named pipe on Windows (app/win32) that no
// other program may have made first and no other computer may open.
#include <QObject>
#include <QString>
#include <memory>

namespace padex::app {

// What a caller sends and what the instance answers once it has taken the request.
inline constexpr char kReadIdRequest[] = "read-id\n";
inline constexpr char kReadIdAnswer[] = "ok\n";

// The socket of the program named programName (the executable's file name, so the demo build
// and the product do not answer for each other).
QString ReadIdSocketPath(const QString& programName);

class ReadIdServer : public QObject {
    Q_OBJECT
public:
    // At most this many callers are served at once; further ones are turned away at once.
    static constexpr int kMaxClients = 8;
    // A caller that has not sent its request within this time is dropped.
    static constexpr int kRequestTimeoutMs = 2000;

    explicit ReadIdServer(QString socketPath, QObject* parent = nullptr);
    ~ReadIdServer() override;

    // Starts listening, taking over a socket no instance answers on any more. False when
    // another instance listens there or the socket cannot be made; problem() says why.
    bool listen();
    const QString& problem() const { return problem_; }
    int clients() const { return clients_; }

signals:
    void readIdRequested();

private:
    struct Listener;  // the system's side, one per system
    void accept();    // the callers waiting to be let in

    QString path_;
    std::unique_ptr<Listener> listener_;
    QString problem_;
    int clients_ = 0;
};

// The caller's side: sends the request and waits for the instance to take it. False when no
// instance answers; problem says why (UTF-8 text for the terminal).
bool ForwardReadId(const QString& socketPath, QString* problem, int timeoutMs = 3000);

}  // namespace padex::app
