#pragma once
// An IPv4 datagram socket bound to every local address at a port the system chooses, read by
// one thread of its owner's in batches (several datagrams per system call where the system
// has such a call). Nothing is ever sent from it.
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace padex::platform {

class UdpSocket {
public:
    struct Datagram {
        const char* data = nullptr;  // valid during the call that hands it over
        uint32_t size = 0;           // at most the socket's maxRead: a longer one arrives cut
        uint32_t address = 0;        // the sender's, host order
        uint16_t port = 0;           // the sender's
    };
    using OnDatagram = std::function<void(const Datagram&)>;
    // The number of datagrams the system dropped for want of room, at their place in the
    // sequence (where the system counts them: Linux does, Winsock does not).
    using OnLost = std::function<void(uint64_t count)>;

    UdpSocket() = default;
    // Closes the socket. The reading thread has ended before: see wake().
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Binds 0.0.0.0 port 0, asking the system for receiveBufferBytes of room. False, with the
    // system's reason in errorString(), when no socket could be made.
    bool open(int maxRead, int receiveBufferBytes);
    bool isOpen() const { return fd_ >= 0; }
    uint16_t localPort() const { return port_; }
    const QString& errorString() const { return error_; }

    // The reading thread: waits until datagrams arrive, then hands over what one receive
    // brought, in arrival order. False once wake() was called or the socket failed for good:
    // the thread is to end.
    bool receive(const OnDatagram& got, const OnLost& lost);
    // Any thread: the receive waiting now, and every later one, returns false.
    void wake();

private:
    intptr_t fd_ = -1;
    uint16_t port_ = 0;
    int maxRead_ = 0;
    QString error_;
    std::atomic<bool> stopping_{false};
    std::vector<char> buffer_;    // reading thread
    uint32_t kernelDropped_ = 0;  // reading thread: the system's drop counter as last seen
};

}  // namespace padex::platform
