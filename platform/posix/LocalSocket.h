#pragma once
// The Unix-domain socket pieces the instance's channels share (--read-id, the setup
// commands): the owner-only listening socket in the user's runtime folder, the caller's
// connect, and the kernel's word on who the peer is.
#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace padex::platform {

// A connected, non-blocking socket, or -1 when nobody listens there. A listener whose queue
// is full is asked again until the time is up.
int ConnectLocal(const QByteArray& path, int timeoutMs);

// The peer runs as this process's user.
bool SameUser(int fd);

// The listening end of a channel: bound owner-only at its path and removed again when it
// ends, unless another instance has taken the name meanwhile.
class LocalListener {
public:
    LocalListener() = default;
    ~LocalListener();
    LocalListener(const LocalListener&) = delete;
    LocalListener& operator=(const LocalListener&) = delete;

    // Listens at path, taking over a socket no instance answers on any more; false with the
    // reason in problem when another instance answers there or the socket cannot be made.
    // Two instances started at once never both find it free (a lock beside the socket).
    bool listen(const QString& path, int backlog, QString* problem);
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    QByteArray path_;
    ino_t inode_ = 0;
};

}  // namespace padex::platform
