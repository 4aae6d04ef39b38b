#pragma once
// `padex-config --read-id` asks the running instance to do what F9 does. Where no program may
// grab a key system-wide (Wayland), the owner binds F9 to this command as a desktop shortcut.
// The instance listens on a local socket in the user's runtime folder, which only the user
// can enter: a Unix-domain socket (platform/posix), a named pipe on Windows (platform/win32) that
// no other program may have made first and no other computer may open.
#include <QObject>
#include <QString>
#include <memory>

namespace padex::platform {

// What a caller sends and what the instance answers once it has taken the request. A second
// start of the program sends the restore request: the running instance comes to the front
// and the second one ends, so that only one opens the board. Both requests have one length.
inline constexpr char kReadIdRequest[] = "read-id\n";
inline constexpr char kRestoreRequest[] = "restore\n";
inline constexpr char kReadIdAnswer[] = "ok\n";
static_assert(sizeof kReadIdRequest == sizeof kRestoreRequest);

// The socket of the program named programName (the executable's file name, so the demo build
// and the product do not answer for each other).
QString ReadIdSocketPath(const QString& programName);

class ReadIdServer : public QObject {
    Q_OBJECT
public:
    // At most this many callers are served at once; a further one takes the slot of the
    // caller that has waited longest.
    static constexpr int kMaxClients = 8;
    // A caller that has not sent its request within this time is dropped. A real caller
    // sends its eight bytes right after connecting.
    static constexpr int kRequestTimeoutMs = 200;

    explicit ReadIdServer(QString socketPath, QObject* parent = nullptr);
    ~ReadIdServer() override;

    // Starts listening, taking over a socket no instance answers on any more. False when
    // another instance listens there or the socket cannot be made; problem() says why.
    bool listen();
    const QString& problem() const { return problem_; }
    int clients() const { return clients_; }

signals:
    void readIdRequested();
    void restoreRequested();

private:
    struct Listener;  // the system's side, one per system
    void accept();    // the callers waiting to be let in
    void dropOldestCaller();
#ifdef _WIN32
    void serve(struct PipeSlot* slot);  // one instance of the pipe
#endif

    QString path_;
    std::unique_ptr<Listener> listener_;
    QString problem_;
    int clients_ = 0;
};

// The caller's side: sends the request (kReadIdRequest or kRestoreRequest) and waits for the
// instance to take it. False when no instance answers; problem says why (UTF-8 text for the
// terminal).
bool ForwardRequest(const QString& socketPath, const char* request, QString* problem,
                    int timeoutMs = 3000);
inline bool ForwardReadId(const QString& socketPath, QString* problem, int timeoutMs = 3000) {
    return ForwardRequest(socketPath, kReadIdRequest, problem, timeoutMs);
}

}  // namespace padex::platform
