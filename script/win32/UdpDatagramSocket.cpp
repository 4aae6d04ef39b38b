// UdpDatagramLog's socket on Winsock: the same component as on Linux (the delivery to the GUI
// thread is shared, in UdpDatagramLog.cpp), with the socket calls Windows has. The drain
// thread waits in select(), which an empty datagram to its own port wakes at the end (and a
// short timeout, should that datagram be lost), so the socket is closed only after the
// thread is joined.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <QMetaObject>
#include <climits>
#include <vector>

#include "script/UdpDatagramLog.h"

namespace padex::script {

namespace {

// From the system's mstcpip.h; mingw-w64's headers lack it.
#ifndef SIO_UDP_CONNRESET
constexpr DWORD SIO_UDP_CONNRESET = IOC_IN | IOC_VENDOR | 12;
#endif

QString WinsockError(int code) {
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString s = text ? QString::fromWCharArray(text).trimmed()
                     : QStringLiteral("Winsock error %1").arg(code);
    if (text) LocalFree(text);
    return s;
}

// Winsock is started once for the process and never stopped: sockets may live until exit.
bool StartWinsock() {
    static const bool ok = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ok;
}

SOCKET Socket(int fd) { return SOCKET(fd); }

}  // namespace

UdpDatagramLog::UdpDatagramLog(QObject* parent, size_t maxQueuedBytes)
    : QObject(parent), queue_(maxQueuedBytes) {}

UdpDatagramLog::~UdpDatagramLog() {
    if (fd_ < 0) return;
    stopping_ = true;
    const SOCKET s = Socket(fd_);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    self.sin_port = htons(port_);
    ::sendto(s, "", 0, 0, reinterpret_cast<sockaddr*>(&self), sizeof self);
    if (thread_.joinable()) thread_.join();
    closesocket(s);
}

bool UdpDatagramLog::start(DataReceived onData, Dropped onDropped) {
    if (started_) return listening();
    started_ = true;
    onData_ = std::move(onData);
    onDropped_ = std::move(onDropped);
    if (!StartWinsock()) {
        error_ = WinsockError(WSAGetLastError());
        return false;
    }
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        error_ = WinsockError(WSAGetLastError());
        return false;
    }
    // The component keeps the socket as an int, as on Linux; Windows' socket handles are
    // small, but one that would not fit is refused rather than cut.
    if (s > SOCKET(INT_MAX)) {
        closesocket(s);
        error_ = QStringLiteral("socket handle out of range");
        return false;
    }
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    int size = kReceiveBufferBytes;
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
    // An ICMP "port unreachable" would otherwise fail the next receive with WSAECONNRESET.
    BOOL reportReset = FALSE;
    DWORD ignored = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &reportReset, sizeof reportReset, nullptr, 0, &ignored, nullptr,
             nullptr);
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);

    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = 0;
    int length = sizeof any;
    if (::bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&any), &length) != 0) {
        error_ = WinsockError(WSAGetLastError());
        closesocket(s);
        return false;
    }
    fd_ = int(s);
    port_ = ntohs(any.sin_port);
    thread_ = std::thread([this] { drain(); });
    return true;
}

void UdpDatagramLog::drain() {
    // Up to kBatch datagrams per wake-up and one lock per batch, as on Linux.
    constexpr unsigned kBatch = 64;
    const SOCKET s = Socket(fd_);
    std::vector<char> buffer(static_cast<size_t>(kMaxRead));
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        timeval wait{0, 100 * 1000};
        const int ready = ::select(0, &readable, nullptr, nullptr, &wait);
        if (stopping_) return;
        if (ready == SOCKET_ERROR) return;  // the socket is unusable
        if (ready == 0) continue;
        DatagramQueue::Batch batch;
        for (unsigned i = 0; i < kBatch; ++i) {
            sockaddr_in sender{};
            int senderLength = sizeof sender;
            int n = ::recvfrom(s, buffer.data(), kMaxRead, 0, reinterpret_cast<sockaddr*>(&sender),
                               &senderLength);
            if (n == SOCKET_ERROR) {
                const int e = WSAGetLastError();
                if (e == WSAEMSGSIZE)
                    n = kMaxRead;  // a longer datagram arrives cut to kMaxRead bytes
                else if (e == WSAECONNRESET)
                    continue;
                else
                    break;  // WSAEWOULDBLOCK: nothing more for now
            }
            batch.add(buffer.data(), uint32_t(n), ntohl(sender.sin_addr.s_addr),
                      ntohs(sender.sin_port));
        }
        if (stopping_) return;
        if (batch.entries.empty()) continue;
        // Beyond the queue's bound datagrams are dropped and counted there. (Winsock keeps no
        // count of what its own buffer dropped.)
        if (queue_.push(std::move(batch)))
            QMetaObject::invokeMethod(this, &UdpDatagramLog::deliver, Qt::QueuedConnection);
    }
}

}  // namespace padex::script
