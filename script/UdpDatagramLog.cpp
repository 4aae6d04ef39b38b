#include "script/UdpDatagramLog.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace padex::script {

namespace {

constexpr int kDeliverBudget = 1024;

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

UdpDatagramLog::UdpDatagramLog(QObject* parent, size_t maxQueuedBytes)
    : QObject(parent), queue_(maxQueuedBytes) {}

UdpDatagramLog::~UdpDatagramLog() {
    if (fd_ < 0) return;
    stopping_ = true;
    // Wakes the blocking receive; on an unbound peer it reports ENOTCONN but wakes anyway.
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
}

bool UdpDatagramLog::start(DataReceived onData, Dropped onDropped) {
    if (started_) return listening();
    started_ = true;
    onData_ = std::move(onData);
    onDropped_ = std::move(onDropped);

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Beyond the system's cap only with the privilege to force it; otherwise the cap.
    int size = kReceiveBufferBytes;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);

    // The kernel's own count of datagrams it dropped for want of room, delivered with every
    // receive, so that the log's count is complete.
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
    thread_ = std::thread([this] { drain(); });
    return true;
}

void UdpDatagramLog::drain() {
    // Several datagrams per system call and one lock per batch: a sender on the same machine
    // writes faster than one receive per datagram can keep up with.
    constexpr unsigned kBatch = 64;
    std::vector<char> buffers(size_t(kBatch) * kMaxRead);
    mmsghdr messages[kBatch];
    iovec parts[kBatch];
    sockaddr_in senders[kBatch];
    alignas(cmsghdr) char controls[kBatch][CMSG_SPACE(sizeof(uint32_t))];
    uint32_t kernelDropped = 0;  // the kernel's counter as last seen
    for (;;) {
        for (unsigned i = 0; i < kBatch; ++i) {
            parts[i] = {buffers.data() + size_t(i) * kMaxRead, size_t(kMaxRead)};
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_name = &senders[i];
            messages[i].msg_hdr.msg_namelen = sizeof senders[i];
            messages[i].msg_hdr.msg_control = controls[i];
            messages[i].msg_hdr.msg_controllen = sizeof controls[i];
        }
        const int n = ::recvmmsg(fd_, messages, kBatch, MSG_WAITFORONE, nullptr);
        if (stopping_) return;
        if (n < 0) {
            if (errno == EINTR || errno == ENOMEM || errno == ENOBUFS || errno == ECONNREFUSED)
                continue;
            return;  // the socket is unusable
        }
        // Each datagram carries the kernel's counter as it was when the datagram was queued:
        // what the first one shows came before this receive, what grew up to the last one
        // came among its datagrams and is counted right after them.
        if (n > 0) {
            const uint32_t seen = KernelDropCount(messages[0].msg_hdr, kernelDropped);
            if (seen != kernelDropped) {
                DatagramQueue::Batch lost;
                lost.droppedAfter = uint32_t(seen - kernelDropped);  // the counter wraps
                kernelDropped = seen;
                if (queue_.push(std::move(lost)))
                    QMetaObject::invokeMethod(this, &UdpDatagramLog::deliver, Qt::QueuedConnection);
            }
        }
        DatagramQueue::Batch batch;
        size_t total = 0;
        for (int i = 0; i < n; ++i) total += messages[i].msg_len;
        batch.bytes.reserve(total);
        batch.entries.reserve(size_t(n));
        // A longer datagram arrives cut to kMaxRead bytes.
        for (int i = 0; i < n; ++i)
            batch.add(buffers.data() + size_t(i) * kMaxRead, messages[i].msg_len,
                      ntohl(senders[i].sin_addr.s_addr), ntohs(senders[i].sin_port));
        if (n > 0) {
            const uint32_t seen = KernelDropCount(messages[n - 1].msg_hdr, kernelDropped);
            batch.droppedAfter = uint32_t(seen - kernelDropped);
            kernelDropped = seen;
        }
        if (queue_.push(std::move(batch)))
            QMetaObject::invokeMethod(this, &UdpDatagramLog::deliver, Qt::QueuedConnection);
    }
}

void UdpDatagramLog::deliver() {
    // At most kDeliverBudget datagrams per call, so that a flood leaves the event loop room
    // in between. While this runs the queue counts its consumer as woken, so no second
    // delivery can start inside a handler and the arrival order holds.
    auto finish = [this] {
        currentData_ = nullptr;
        currentSize_ = -1;
        if (queue_.finishRound())
            QMetaObject::invokeMethod(this, &UdpDatagramLog::deliver, Qt::QueuedConnection);
    };
    try {
        for (int budget = kDeliverBudget; budget > 0; --budget) {
            const std::optional<DatagramQueue::Item> item = queue_.next();
            if (!item) break;
            if (item->dropped > 0) {
                if (onDropped_) onDropped_(item->dropped);
                continue;
            }
            const uint32_t a = item->address;
            const QString ip = QStringLiteral("%1.%2.%3.%4")
                                   .arg(a >> 24)
                                   .arg((a >> 16) & 0xFF)
                                   .arg((a >> 8) & 0xFF)
                                   .arg(a & 0xFF);
            currentData_ = item->bytes.data();
            currentSize_ = int(item->bytes.size());
            if (onData_) onData_(currentSize_, ip, item->port);
        }
    } catch (...) {
        finish();  // the next datagrams still arrive after a handler's error
        throw;
    }
    finish();
}

int UdpDatagramLog::ReadBuffer(char* buffer, int size) const {
    if (!currentData_ || !buffer || size < 0) return -1;
    const int n = std::min(size, currentSize_);
    std::memcpy(buffer, currentData_, size_t(n));
    return n;
}

std::string EscapeLineBreaks(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

}  // namespace padex::script
