// The datagram socket on Winsock. The reading thread waits in select(), which an empty
// datagram to its own port wakes at the end (and a short timeout, should that datagram be
// lost), so the socket is closed only after the thread is joined. Winsock keeps no count of
// what its own buffer dropped.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/UdpSocket.h"

namespace padex::platform {

namespace {

constexpr unsigned kBatch = 64;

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

}  // namespace

UdpSocket::~UdpSocket() {
    if (fd_ >= 0) closesocket(SOCKET(fd_));
}

bool UdpSocket::open(int maxRead, int receiveBufferBytes) {
    if (!StartWinsock()) {
        error_ = WinsockError(WSAGetLastError());
        return false;
    }
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        error_ = WinsockError(WSAGetLastError());
        return false;
    }
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    int size = receiveBufferBytes;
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
    fd_ = intptr_t(s);
    port_ = ntohs(any.sin_port);
    maxRead_ = maxRead;
    buffer_.resize(size_t(maxRead));
    return true;
}

void UdpSocket::wake() {
    stopping_ = true;
    if (fd_ < 0) return;
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    self.sin_port = htons(port_);
    ::sendto(SOCKET(fd_), "", 0, 0, reinterpret_cast<sockaddr*>(&self), sizeof self);
}

bool UdpSocket::receive(const OnDatagram& got, const OnLost& lost) {
    (void)lost;
    const SOCKET s = SOCKET(fd_);
    for (;;) {
        if (stopping_ || fd_ < 0) return false;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        timeval wait{0, 100 * 1000};
        const int ready = ::select(0, &readable, nullptr, nullptr, &wait);
        if (stopping_) return false;
        if (ready == SOCKET_ERROR) return false;  // the socket is unusable
        if (ready == 0) continue;
        unsigned count = 0;
        for (unsigned i = 0; i < kBatch; ++i) {
            sockaddr_in sender{};
            int senderLength = sizeof sender;
            int n = ::recvfrom(s, buffer_.data(), maxRead_, 0, reinterpret_cast<sockaddr*>(&sender),
                               &senderLength);
            if (n == SOCKET_ERROR) {
                const int e = WSAGetLastError();
                if (e == WSAEMSGSIZE)
                    n = maxRead_;  // a longer datagram arrives cut to maxRead bytes
                else if (e == WSAECONNRESET)
                    continue;
                else
                    break;  // WSAEWOULDBLOCK: nothing more for now
            }
            if (stopping_) return false;
            got({buffer_.data(), uint32_t(n), ntohl(sender.sin_addr.s_addr),
                 ntohs(sender.sin_port)});
            ++count;
        }
        if (count > 0) return true;
    }
}

}  // namespace padex::platform
