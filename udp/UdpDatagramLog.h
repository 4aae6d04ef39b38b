#pragma once
// The window's UDP socket component: bound to all local IPv4 addresses at a port the system
// chooses, from start() until destruction. Two threads of its own keep it off the GUI
// thread: one drains the socket into a queue, so that a burst is not dropped while the
// datagrams are being logged; the other takes them from the queue in arrival order and hands
// each one, its bytes included, to the data-received call, which writes to the log sink.
// The queue is bounded by bytes (DatagramQueue): datagrams beyond it are dropped, and the
// dropped call says how many, at the place in the sequence where they were lost.
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/ActivityLogSink.h"
#include "platform/UdpSocket.h"
#include "udp/DatagramQueue.h"

namespace padex::udp {

class UdpDatagramLog : public QObject {
    Q_OBJECT
public:
    // The most the component reads of one datagram; the rest of a longer one is dropped.
    static constexpr int kMaxRead = 2048;
    // Asked of the kernel so that a burst fits while the drain thread catches up.
    static constexpr int kReceiveBufferBytes = 8 << 20;
    // What the queue holds at most while the datagrams are being logged: some 15,000
    // datagrams of 2 KB, or a burst of 100,000 of 100 bytes received one at a time.
    static constexpr size_t kMaxQueuedBytes = size_t(32) << 20;

    // On the component's logging thread, one call per datagram in arrival order: its bytes
    // (at most kMaxRead, valid during the call), the sender as "%d.%d.%d.%d" and its port.
    using DataReceived =
        std::function<void(std::string_view bytes, const QString& fromIp, int port)>;
    // On the same thread: the number of datagrams lost at this point of the sequence.
    using Dropped = std::function<void(uint64_t count)>;

    explicit UdpDatagramLog(QObject* parent = nullptr, size_t maxQueuedBytes = kMaxQueuedBytes);
    // Ends both threads: no call is made once this returns (one being made is waited for).
    ~UdpDatagramLog() override;

    // Binds 0.0.0.0 port 0 and starts draining. False (errorString() says why) when no
    // socket could be opened; a second call does nothing and returns the first result.
    bool start(DataReceived onData, Dropped onDropped = {});
    bool listening() const { return socket_.isOpen(); }
    QString errorString() const { return socket_.errorString(); }
    uint16_t localPort() const { return socket_.localPort(); }

    // Bytes the queue holds now, as counted against its bound.
    size_t queuedBytes() const { return queue_.heldBytes(); }
    // Datagrams the drain thread has taken from the system so far, queued or dropped, with
    // those the system said it lost.
    uint64_t takenCount() const { return taken_; }

private:
    void drain();    // drain thread
    void deliver();  // logging thread
    void wakeLogger();

    platform::UdpSocket socket_;
    bool started_ = false;
    DataReceived onData_;
    Dropped onDropped_;
    DatagramQueue queue_;

    std::mutex wakeMutex_;
    std::condition_variable wakeUp_;
    bool woken_ = false;     // under wakeMutex_
    bool stopping_ = false;  // under wakeMutex_
    std::atomic<bool> ending_{false};
    std::atomic<uint64_t> taken_{0};
    std::thread drainThread_;
    std::thread logThread_;
};

// What a datagram writes to the log: "UDP收到数据", then its text up to its first zero byte
// (GBK), as one line; the two lines in one call of the sink, so they stay together.
void LogDatagram(ActivityLogSink& log, std::string_view bytes);
// The line of datagrams lost at this point of the sequence.
void LogDropped(ActivityLogSink& log, uint64_t count);

// The sender's address as the data-received call gives it.
QString DottedAddress(uint32_t address);

// A datagram as one log line: its CR and LF bytes written as the two characters \r and
// \n, so that a sender cannot start lines of its own (a forged time stamp, say). GBK never
// uses those bytes inside a character.
std::string EscapeLineBreaks(std::string_view bytes);

}  // namespace padex::udp
