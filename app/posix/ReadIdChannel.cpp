// The read-ID channel over a Unix-domain stream socket. The socket lives in the user's
// runtime folder (mode 0700) and is made owner-only itself; a caller of another user is turned
// away all the same (its credentials are asked of the kernel).
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>

#include "app/ReadIdChannel.h"

namespace padex::app {
namespace {

constexpr std::string_view kRequest(kReadIdRequest, sizeof kReadIdRequest - 1);
constexpr std::string_view kRestore(kRestoreRequest, sizeof kRestoreRequest - 1);
constexpr std::string_view kAnswer(kReadIdAnswer, sizeof kReadIdAnswer - 1);
constexpr int kProbeTimeoutMs = 500;
constexpr auto kConnectRetry = std::chrono::milliseconds(10);

using Clock = std::chrono::steady_clock;

bool Address(const QByteArray& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return int(std::max<long long>(left.count(), 0));
}

// A connected socket (non-blocking), or -1 when nobody listens there. A listener whose queue
// is full is asked again until the time is up.
int Connect(const QByteArray& path, int timeoutMs) {
    sockaddr_un address;
    if (!Address(path, address)) return -1;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return fd;
        const int error = errno;
        ::close(fd);
        if ((error != EAGAIN && error != EINTR) || Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(kConnectRetry);
    }
}

bool SameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// One caller while its request comes in. Shared by the handlers of its notifier, which go
// with the notifier (dropped, or with the server): the last one closes the socket.
struct Caller {
    explicit Caller(int socket) : fd(socket) {}
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;
    ~Caller() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int fd;
    std::string got;             // at most the request's length
    std::function<void()> drop;  // gives up the caller's slot; holds no reference to it
};

}  // namespace

struct ReadIdServer::Listener {
    int fd = -1;
    QByteArray path;  // the socket this server made, removed again when it ends
    ino_t inode = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    std::deque<std::weak_ptr<Caller>> callers;  // in the order they came, the oldest first

    ~Listener() {
        notifier.reset();
        if (fd >= 0) ::close(fd);
        // Only while it is still this server's: a later instance may have taken the name.
        struct stat st {};
        if (!path.isEmpty() && ::lstat(path.constData(), &st) == 0 && st.st_ino == inode)
            ::unlink(path.constData());
    }
};

ReadIdServer::ReadIdServer(QString socketPath, QObject* parent)
    : QObject(parent), path_(std::move(socketPath)), listener_(std::make_unique<Listener>()) {}

ReadIdServer::~ReadIdServer() = default;

bool ReadIdServer::listen() {
    const QByteArray path = QFile::encodeName(path_);
    sockaddr_un address;
    if (!Address(path, address)) {
        problem_ = QStringLiteral("the socket path is too long: ") + path_;
        return false;
    }
    // Two instances started at once must not both find the socket free: the test for a live
    // one and the making of a new one are one step, under a lock beside the socket.
    const QByteArray lockPath = path + ".lock";
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    struct Unlock {
        int fd;
        ~Unlock() {
            if (fd >= 0) ::close(fd);  // closing releases the lock
        }
    } unlock{lock};
    if (const int probe = Connect(path, kProbeTimeoutMs); probe >= 0) {
        ::close(probe);
        problem_ = QStringLiteral("another instance answers on ") + path_;
        return false;
    }
    ::unlink(path.constData());  // left behind by an instance that ended abruptly
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    struct stat st {};
    // Owner-only before it listens: nobody can connect in between.
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::lstat(path.constData(), &st) != 0 ||
        ::listen(fd, kMaxClients) != 0) {
        problem_ = QStringLiteral("cannot listen on %1: %2")
                       .arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0) ::close(fd);
        return false;
    }
    listener_->fd = fd;
    listener_->path = path;
    listener_->inode = st.st_ino;
    listener_->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(listener_->notifier.get(), &QSocketNotifier::activated, this, [this] { accept(); });
    return true;
}

void ReadIdServer::accept() {
    for (;;) {
        const int fd = ::accept4(listener_->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;  // none waiting any more
        }
        if (!SameUser(fd)) {
            ::close(fd);
            continue;
        }
        // Full: the caller that has waited longest gives its slot to the new one. A real
        // caller sends its request at once, so callers that only hold connections open
        // cannot keep it out.
        if (clients_ >= kMaxClients) dropOldestCaller();
        ++clients_;
        auto caller = std::make_shared<Caller>(fd);
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        caller->drop = [this, raw = caller.get(), notifier] {
            if (raw->fd < 0) return;
            notifier->setEnabled(false);
            raw->close();
            --clients_;
            notifier->deleteLater();
        };
        listener_->callers.push_back(caller);
        connect(notifier, &QSocketNotifier::activated, this, [this, caller] {
            if (caller->fd < 0) return;
            char buf[kRequest.size()];
            // The request is one short line: nothing beyond it is read.
            const ssize_t n = ::recv(caller->fd, buf, kRequest.size() - caller->got.size(), 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
            if (n <= 0) {
                caller->drop();
                return;
            }
            caller->got.append(buf, size_t(n));
            if (caller->got.size() < kRequest.size()) return;
            const bool readId = caller->got == kRequest;
            const bool restore = caller->got == kRestore;
            if (readId || restore) ::send(caller->fd, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL);
            caller->drop();
            if (readId) emit readIdRequested();
            if (restore) emit restoreRequested();
        });
        // A child of the notifier, so that its handler (and the caller it holds) goes with it.
        auto* timeout = new QTimer(notifier);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, this, [caller] { caller->drop(); });
        timeout->start(kRequestTimeoutMs);
    }
}

void ReadIdServer::dropOldestCaller() {
    auto& callers = listener_->callers;
    while (!callers.empty()) {
        const std::shared_ptr<Caller> oldest = callers.front().lock();
        callers.pop_front();
        if (oldest && oldest->fd >= 0) {
            oldest->drop();
            return;
        }
    }
}

bool ForwardRequest(const QString& socketPath, const char* request, QString* problem,
                    int timeoutMs) {
    const std::string_view kRequest(request);
    const int fd = Connect(QFile::encodeName(socketPath), timeoutMs);
    if (fd < 0) {
        if (problem) *problem = QStringLiteral("no running instance answers on ") + socketPath;
        return false;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool sent = false;
    for (size_t at = 0; at < kRequest.size();) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, RemainingMs(deadline)) <= 0) break;
        const ssize_t n = ::send(fd, kRequest.data() + at, kRequest.size() - at, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        at += size_t(n);
        sent = at == kRequest.size();
    }
    std::string got;
    while (sent && got.size() < kAnswer.size()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, RemainingMs(deadline)) <= 0) break;
        char buf[sizeof kReadIdAnswer];
        const ssize_t n = ::recv(fd, buf, kAnswer.size() - got.size(), 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    ::close(fd);
    if (got == kAnswer) return true;
    if (problem) *problem = QStringLiteral("the running instance did not take the request");
    return false;
}

}  // namespace padex::app
