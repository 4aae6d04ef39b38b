#include "script/UdpDatagramLog.h"

#ifndef _WIN32  // the Winsock socket is in win32/UdpDatagramSocket.cpp
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace padex::script {

namespace {
constexpr int kDeliverBudget = 1024;
}

#ifndef _WIN32
UdpDatagramLog::UdpDatagramLog(QObject* parent) : QObject(parent) {}

UdpDatagramLog::~UdpDatagramLog() {
    if (fd_ < 0) return;
    stopping_ = true;
    // Wakes the blocking receive; on an unbound peer it reports ENOTCONN but wakes anyway.
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
}

bool UdpDatagramLog::start(DataReceived onData) {
    if (started_) return listening();
    started_ = true;
    onData_ = std::move(onData);

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Beyond the system's cap only with the privilege to force it; otherwise the cap.
    int size = kReceiveBufferBytes;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);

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
    for (;;) {
        for (unsigned i = 0; i < kBatch; ++i) {
            parts[i] = {buffers.data() + size_t(i) * kMaxRead, size_t(kMaxRead)};
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_name = &senders[i];
            messages[i].msg_hdr.msg_namelen = sizeof senders[i];
        }
        const int n = ::recvmmsg(fd_, messages, kBatch, MSG_WAITFORONE, nullptr);
        if (stopping_) return;
        if (n < 0) {
            if (errno == EINTR || errno == ENOMEM || errno == ENOBUFS || errno == ECONNREFUSED)
                continue;
            return;  // the socket is unusable
        }
        Batch batch;
        size_t total = 0;
        for (int i = 0; i < n; ++i) total += messages[i].msg_len;
        batch.bytes.reserve(total);
        batch.entries.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            // A longer datagram arrives cut to kMaxRead bytes.
            const uint32_t size = messages[i].msg_len;
            batch.entries.push_back({uint32_t(batch.bytes.size()), size,
                                     ntohl(senders[i].sin_addr.s_addr),
                                     ntohs(senders[i].sin_port)});
            batch.bytes.append(buffers.data() + size_t(i) * kMaxRead, size);
        }
        bool post = false;
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(batch));
            if (!notified_) post = notified_ = true;
        }
        if (post) QMetaObject::invokeMethod(this, &UdpDatagramLog::deliver, Qt::QueuedConnection);
    }
}

#endif  // _WIN32

void UdpDatagramLog::deliver() {
    // At most kDeliverBudget datagrams per call, so that a flood leaves the event loop room
    // in between. While this runs the one notification is still pending, so no second
    // delivery can start inside a handler and the arrival order holds.
    std::deque<Batch> arrived;
    {
        std::lock_guard lock(mutex_);  // held only for the swap: the drain thread must not wait
        arrived.swap(queue_);
    }
    for (Batch& b : arrived) taken_.push_back(std::move(b));
    arrived.clear();

    auto finish = [this] {
        currentData_ = nullptr;
        currentSize_ = -1;
        bool post = false;
        {
            std::lock_guard lock(mutex_);
            notified_ = post = !taken_.empty() || !queue_.empty();
        }
        if (post) QMetaObject::invokeMethod(this, &UdpDatagramLog::deliver, Qt::QueuedConnection);
    };
    try {
        for (int budget = kDeliverBudget; budget > 0 && !taken_.empty();) {
            const Batch& batch = taken_.front();
            if (next_ == batch.entries.size()) {
                taken_.pop_front();
                next_ = 0;
                continue;
            }
            const Batch::Entry e = batch.entries[next_++];
            --budget;
            const QString ip = QStringLiteral("%1.%2.%3.%4")
                                   .arg(e.address >> 24)
                                   .arg((e.address >> 16) & 0xFF)
                                   .arg((e.address >> 8) & 0xFF)
                                   .arg(e.address & 0xFF);
            currentData_ = batch.bytes.data() + e.offset;
            currentSize_ = int(e.size);
            if (onData_) onData_(int(e.size), ip, e.port);
        }
        if (!taken_.empty() && next_ == taken_.front().entries.size()) {
            taken_.pop_front();
            next_ = 0;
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

}  // namespace padex::script
