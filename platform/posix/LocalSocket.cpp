/*
 * Makes and reaches Unix-domain stream sockets named by a path. A starting listener takes a file
 * lock, uses the client's own connect to learn whether an instance still answers, and only then
 * replaces the socket file. It remembers the inode of the file it made, and its destructor
 * compares that before removing the name. Sockets are non-blocking and are not passed on to
 * programs the process starts.
 */
#include "platform/posix/LocalSocket.h"

#include <QFile>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>

namespace padex::platform {

namespace {

constexpr int kProbeTimeoutMs = 500;
constexpr auto kConnectRetry = std::chrono::milliseconds(10);

// The path must be shorter than sun_path so that a zero byte from the memset ends it: with Linux's
// 108 bytes, 107 fit and 108 are refused.
bool Address(const QByteArray& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

}  // namespace

int ConnectLocal(const QByteArray& path, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    sockaddr_un address;
    if (!Address(path, address)) return -1;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return fd;
        // Kept before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        // On a non-blocking Unix socket EAGAIN means the listener's queue is full, so only that
        // and an interruption are worth another try. A missing or dead socket fails at once, and
        // even a timeout of 0 gets one attempt.
        if ((error != EAGAIN && error != EINTR) || Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(kConnectRetry);
    }
}

bool SameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel recorded these credentials when the connection was made; if they cannot be read,
    // the answer is no.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

LocalListener::~LocalListener() {
    if (fd_ >= 0) ::close(fd_);
    // Only while it is still this listener's: a later instance may have taken the name.
    struct stat st {};
    if (!path_.isEmpty() && ::lstat(path_.constData(), &st) == 0 && st.st_ino == inode_)
        ::unlink(path_.constData());
}

bool LocalListener::listen(const QString& socketPath, int backlog, QString* problem) {
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address;
    if (!Address(path, address)) {
        if (problem) *problem = QStringLiteral("the socket path is too long: ") + socketPath;
        return false;
    }
    // The test for a live instance and the making of a new socket are one step, under a lock
    // beside the socket.
    const QByteArray lockPath = path + ".lock";
    // The lock file stays on disk: if it were removed, one starter could hold the old file's lock
    // while another locked a new file.
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    struct Unlock {
        int fd;
        ~Unlock() {
            if (fd >= 0) ::close(fd);  // closing releases the lock
        }
    } unlock{lock};
    if (const int probe = ConnectLocal(path, kProbeTimeoutMs); probe >= 0) {
        ::close(probe);
        if (problem) *problem = QStringLiteral("another instance answers on ") + socketPath;
        return false;
    }
    ::unlink(path.constData());  // left behind by an instance that ended abruptly
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    struct stat st {};
    // Owner-only before it listens: nobody can connect in between.
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::lstat(path.constData(), &st) != 0 ||
        ::listen(fd, backlog) != 0) {
        // The message is built before the close below, which could change errno.
        if (problem)
            *problem = QStringLiteral("cannot listen on %1: %2")
                           .arg(socketPath, QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0) ::close(fd);
        return false;
    }
    // Set only on success, so after a failed attempt the destructor has nothing of it to close or
    // unlink.
    fd_ = fd;
    path_ = path;
    inode_ = st.st_ino;
    return true;
}

}  // namespace padex::platform
