// The datagram socket on Linux: recvmmsg, several datagrams per call, and the kernel's own
// count of what it dropped for want of room (SO_RXQ_OVFL).
#include "platform/UdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace padex::platform {

namespace {

constexpr unsigned kBatch = 64;

// The kernel's drop counter carried by a received message; `last` when it carries none.
uint32_t KernelDropCount(const msghdr& message, uint32_t last) {
    for (const cmsghdr* c = CMSG_FIRSTHDR(&message); c;
         c = CMSG_NXTHDR(const_cast<msghdr*>(&message), const_cast<cmsghdr*>(c))) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
            uint32_t count = 0;
            std::memcpy(&count, CMSG_DATA(c), sizeof count);
            return count;
        }
    }
    return last;
}

}  // namespace

UdpSocket::~UdpSocket() {
    if (fd_ >= 0) ::close(int(fd_));
}

bool UdpSocket::open(int maxRead, int receiveBufferBytes) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Beyond the system's cap only with the privilege to force it; otherwise the cap.
    int size = receiveBufferBytes;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    // The kernel's count of datagrams it dropped, delivered with every receive, so that the
    // owner's count of losses is complete.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);

    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = 0;
    socklen_t length = sizeof any;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&any), &length) != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    fd_ = fd;
    port_ = ntohs(any.sin_port);
    maxRead_ = maxRead;
    buffer_.resize(size_t(kBatch) * size_t(maxRead));
    return true;
}

void UdpSocket::wake() {
    stopping_ = true;
    // Wakes the blocking receive; on an unbound peer it reports ENOTCONN but wakes anyway.
    if (fd_ >= 0) ::shutdown(int(fd_), SHUT_RDWR);
}

bool UdpSocket::receive(const OnDatagram& got, const OnLost& lost) {
    mmsghdr messages[kBatch];
    iovec parts[kBatch];
    sockaddr_in senders[kBatch];
    alignas(cmsghdr) char controls[kBatch][CMSG_SPACE(sizeof(uint32_t))];
    for (;;) {
        if (stopping_ || fd_ < 0) return false;
        for (unsigned i = 0; i < kBatch; ++i) {
            parts[i] = {buffer_.data() + size_t(i) * size_t(maxRead_), size_t(maxRead_)};
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_name = &senders[i];
            messages[i].msg_hdr.msg_namelen = sizeof senders[i];
            messages[i].msg_hdr.msg_control = controls[i];
            messages[i].msg_hdr.msg_controllen = sizeof controls[i];
        }
        const int n = ::recvmmsg(int(fd_), messages, kBatch, MSG_WAITFORONE, nullptr);
        if (stopping_) return false;
        if (n < 0) {
            if (errno == EINTR || errno == ENOMEM || errno == ENOBUFS || errno == ECONNREFUSED)
                continue;
            return false;  // the socket is unusable
        }
        if (n == 0) continue;
        // Each datagram carries the kernel's counter as it was when the datagram was queued:
        // what the first one shows came before this receive, what grew up to the last one
        // came among its datagrams and is counted right after them.
        const uint32_t before = KernelDropCount(messages[0].msg_hdr, kernelDropped_);
        if (before != kernelDropped_) {
            lost(uint32_t(before - kernelDropped_));  // the counter wraps
            kernelDropped_ = before;
        }
        for (int i = 0; i < n; ++i)
            got({buffer_.data() + size_t(i) * size_t(maxRead_), uint32_t(messages[i].msg_len),
                 ntohl(senders[i].sin_addr.s_addr), ntohs(senders[i].sin_port)});
        const uint32_t after = KernelDropCount(messages[n - 1].msg_hdr, kernelDropped_);
        if (after != kernelDropped_) {
            lost(uint32_t(after - kernelDropped_));
            kernelDropped_ = after;
        }
        return true;
    }
}

}  // namespace padex::platform
