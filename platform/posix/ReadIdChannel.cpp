// The read-ID channel over a Unix-domain stream socket. The socket lives in the user's
// runtime folder (mode 0700) and is made owner-only itself; a caller of another user is turned
// away all the same (its credentials are asked of the kernel).
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ReadIdChannel.h"
#include "platform/posix/LocalSocket.h"

namespace padex::platform {
namespace {

constexpr std::string_view kRequest(kReadIdRequest, sizeof kReadIdRequest - 1);
constexpr std::string_view kRestore(kRestoreRequest, sizeof kRestoreRequest - 1);
constexpr std::string_view kAnswer(kReadIdAnswer, sizeof kReadIdAnswer - 1);

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return int(std::max<long long>(left.count(), 0));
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
    LocalListener socket;
    std::unique_ptr<QSocketNotifier> notifier;
    std::deque<std::weak_ptr<Caller>> callers;  // in the order they came, the oldest first

    ~Listener() { notifier.reset(); }  // before the socket closes
};

ReadIdServer::ReadIdServer(QString socketPath, QObject* parent)
    : QObject(parent), path_(std::move(socketPath)), listener_(std::make_unique<Listener>()) {}

ReadIdServer::~ReadIdServer() = default;

bool ReadIdServer::listen() {
    if (!listener_->socket.listen(path_, kMaxClients, &problem_)) return false;
    listener_->notifier =
        std::make_unique<QSocketNotifier>(listener_->socket.fd(), QSocketNotifier::Read);
    connect(listener_->notifier.get(), &QSocketNotifier::activated, this, [this] { accept(); });
    return true;
}

void ReadIdServer::accept() {
    for (;;) {
        const int fd =
            ::accept4(listener_->socket.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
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
    const int fd = ConnectLocal(QFile::encodeName(socketPath), timeoutMs);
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

}  // namespace padex::platform
