// The setup channel over a Unix-domain stream socket, owner-only, in the runtime folder.
// Request: "setup " and a JSON object {"args": [...], "cwd": "..."} on one line. Answer:
// lines "o <text>", "e <text>", then "x <status>".
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ReadIdChannel.h"
#include "platform/SetupChannel.h"
#include "platform/posix/LocalSocket.h"

namespace padex::platform {
namespace {

constexpr char kPrefix[] = "setup ";
// A caller waits this long for the next line of the answer: the longest step of a command is
// one confirmation or one ID read, well below it.
constexpr int kAnswerIdleMs = 30000;
// Limits only a line still without its end; complete lines leave the buffer before the check, so a
// whole answer may be longer.
constexpr qsizetype kMaxAnswerLine = 1024 * 1024;
constexpr int kConnectTimeoutMs = 3000;

// Writes all of it, waiting at most a second for room each time; false when the caller went.
bool SendAll(int fd, const QByteArray& bytes) {
    // send() may take only a part: if 4 of 10 bytes go, the next round sends 6 from offset 4. Each
    // round waits afresh, so a stall is bounded, not the whole transfer.
    qsizetype at = 0;
    while (at < bytes.size()) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 1000) <= 0) return false;
        const ssize_t n =
            ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return false;
        at += n;
    }
    return true;
}

// A line end inside the text would split the answer line, and the reader would take the rest for a
// line of its own.
QByteArray OneLine(const QString& text) {
    QByteArray line = text.toUtf8();
    line.replace('\n', ' ');
    return line;
}

// Owns the socket and, through done_, the caller's place in the server's count. The destructor
// finishes with status 1, so a command that drops its reply unfinished still frees both.
class SocketReply : public SetupReply {
public:
    SocketReply(int fd, std::function<void()> done) : fd_(fd), done_(std::move(done)) {}
    ~SocketReply() override { finish(1); }
    void out(const QString& line) override { write("o ", line); }
    void err(const QString& line) override { write("e ", line); }
    // Only the first call counts, as it sets fd_ to -1: after finish(0), the destructor's
    // finish(1) sends no second status.
    void finish(int status) override {
        if (fd_ < 0) return;
        write("x ", QString::number(status));
        ::close(fd_);
        fd_ = -1;
        if (done_) done_();
    }

private:
    void write(const char* kind, const QString& text) {
        // A caller that went away misses the rest; the command goes on all the same.
        if (fd_ >= 0) SendAll(fd_, kind + OneLine(text) + '\n');
    }
    int fd_;
    std::function<void()> done_;
};

// Holds the socket while the request is read. The lambdas in accept() share it, and the last to go
// closes the socket, unless fd was set to -1 because a reply took it over.
struct Caller {
    explicit Caller(int socket) : fd(socket) {}
    ~Caller() {
        if (fd >= 0) ::close(fd);
    }
    int fd;
    QByteArray got;
};

}  // namespace

QString SetupSocketPath(const QString& programName) {
    return ReadIdSocketPath(programName + QStringLiteral(".setup"));
}

struct SetupServer::Listener {
    LocalListener socket;
    std::unique_ptr<QSocketNotifier> notifier;
    ~Listener() { notifier.reset(); }  // before the socket closes
};

SetupServer::SetupServer(QString socketPath, QObject* parent)
    : QObject(parent), path_(std::move(socketPath)), listener_(std::make_unique<Listener>()) {}

SetupServer::~SetupServer() = default;

bool SetupServer::listen() {
    if (!listener_->socket.listen(path_, kMaxClients, &problem_)) return false;
    listener_->notifier =
        std::make_unique<QSocketNotifier>(listener_->socket.fd(), QSocketNotifier::Read);
    connect(listener_->notifier.get(), &QSocketNotifier::activated, this, [this] { accept(); });
    return true;
}

void SetupServer::accept() {
    for (;;) {
        const int fd =
            ::accept4(listener_->socket.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (*clients_ >= kMaxClients || !SameUser(fd)) {
            ::close(fd);
            continue;
        }
        ++*clients_;
        auto caller = std::make_shared<Caller>(fd);
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        // Until the request is in, the caller holds a slot; then the reply holds it.
        auto slot = std::make_shared<bool>(true);
        // Copies of this lambda share the flag, so the count falls by one however many of them
        // run.
        const auto release = [clients = clients_, slot] {
            if (*slot) --*clients;
            *slot = false;
        };
        // Deleting the notifier takes its connections and child timer along, and with their
        // lambdas goes the last hold on the Caller, which closes the socket. deleteLater() is
        // needed because this may run inside the notifier's own signal.
        const auto drop = [caller, notifier, release] {
            notifier->setEnabled(false);
            notifier->deleteLater();
            release();
        };
        connect(notifier, &QSocketNotifier::activated, this,
                [this, caller, notifier, drop, release] {
                    if (caller->fd < 0 || !notifier->isEnabled()) return;
                    char buf[4096];
                    const ssize_t n = ::recv(caller->fd, buf, sizeof buf, 0);
                    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
                    if (n <= 0) return drop();
                    caller->got.append(buf, n);
                    const qsizetype eol = caller->got.indexOf('\n');
                    if (eol < 0) {
                        if (caller->got.size() > kMaxRequestBytes) drop();
                        return;
                    }
                    const QByteArray line = caller->got.left(eol);
                    // The size is checked again because one read can bring both the excess and the
                    // line end: with the buffer exactly at the limit, ten more bytes and a line
                    // end put eol ten over it.
                    if (eol > kMaxRequestBytes || !line.startsWith(kPrefix)) return drop();
                    // sizeof counts the closing zero, so 7 - 1 = 6 bytes are skipped. Text that is
                    // no JSON object gives an empty one, hence no arguments and an empty cwd.
                    const QJsonObject request =
                        QJsonDocument::fromJson(line.mid(qsizetype(sizeof kPrefix - 1))).object();
                    QStringList args;
                    for (const QJsonValue& a : request.value(QLatin1String("args")).toArray())
                        args << a.toString();
                    const QString cwd = request.value(QLatin1String("cwd")).toString();
                    // The reply owns the socket from here on.
                    const int fd = caller->fd;
                    caller->fd = -1;
                    notifier->setEnabled(false);
                    notifier->deleteLater();
                    emit requested(args, cwd, std::make_shared<SocketReply>(fd, release));
                });
        // Being the notifier's child, the timer goes with it, so it limits the wait for the
        // request and not the run of the command.
        auto* timeout = new QTimer(notifier);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, this, drop);
        timeout->start(kRequestTimeoutMs);
    }
}

// Returns nullopt when no connection is made or the request is not sent in full; its line end goes
// last, so the server cannot have acted on it. After that the result is the x status, or 1 when
// the answer stops before one.
std::optional<int> ForwardSetup(const QString& socketPath, const QStringList& args,
                                const QString& workDir,
                                const std::function<void(bool err, const QString& line)>& print) {
    const int fd = ConnectLocal(QFile::encodeName(socketPath), kConnectTimeoutMs);
    if (fd < 0) return std::nullopt;
    QJsonObject request;
    request.insert(QStringLiteral("args"), QJsonArray::fromStringList(args));
    request.insert(QStringLiteral("cwd"), workDir);
    // Compact JSON has no line breaks and escapes those inside strings, so the only line end is
    // the one added here.
    const QByteArray line = kPrefix + QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
    if (!SendAll(fd, line)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray pending;
    std::optional<int> status;
    while (!status) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kAnswerIdleMs) <= 0) break;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        pending.append(buf, n);
        qsizetype eol;
        // One read may bring several lines or part of one: "o hi" and "x 0" together print hi, set
        // the status to 0 and stop, while an unended line stays in pending.
        while (!status && (eol = pending.indexOf('\n')) >= 0) {
            const QByteArray got = pending.left(eol);
            pending.remove(0, eol + 1);
            const QString text = QString::fromUtf8(got.mid(2));
            if (got.startsWith("o "))
                print(false, text);
            else if (got.startsWith("e "))
                print(true, text);
            else if (got.startsWith("x "))
                status = text.toInt();
        }
        if (pending.size() > kMaxAnswerLine) break;  // no line end in sight: not our instance
    }
    ::close(fd);
    if (!status) {
        print(true, QStringLiteral("the running instance did not finish the command"));
        return 1;
    }
    return status;
}

}  // namespace padex::platform
