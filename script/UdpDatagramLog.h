#pragma once
// The window's UDP socket component: bound to all local IPv4 addresses at a port the system
// chooses, from start() until destruction. A thread of its own only drains the socket into
// a queue, so a burst is not dropped while the GUI thread is busy (a script running, say);
// the GUI thread then gets one data-received call per datagram, in arrival order, and reads
// the datagram's bytes with ReadBuffer() during that call. The queue is bounded by bytes
// (DatagramQueue): datagrams beyond it are dropped, and the GUI thread is told how many, at
// the place in the sequence where they were lost.
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "script/DatagramQueue.h"

namespace padex::script {

class UdpDatagramLog : public QObject {
    Q_OBJECT
public:
    // The most the component reads of one datagram; the rest of a longer one is dropped.
    static constexpr int kMaxRead = 2048;
    // Asked of the kernel so that a burst fits while the drain thread catches up.
    static constexpr int kReceiveBufferBytes = 8 << 20;
    // What the queue holds at most while the GUI thread is busy: some 15,000 datagrams of
    // 2 KB, or a burst of 100,000 of 100 bytes received one at a time.
    static constexpr size_t kMaxQueuedBytes = size_t(32) << 20;

    // numberBytes: bytes read of the datagram (at most kMaxRead); fromIp "%d.%d.%d.%d".
    using DataReceived = std::function<void(int numberBytes, const QString& fromIp, int port)>;
    // Called with the number of datagrams lost at this point of the sequence.
    using Dropped = std::function<void(uint64_t count)>;

    explicit UdpDatagramLog(QObject* parent = nullptr, size_t maxQueuedBytes = kMaxQueuedBytes);
    // Closes the socket and joins the drain thread.
    ~UdpDatagramLog() override;

    // Binds 0.0.0.0 port 0 and starts draining. False (errorString() says why) when no
    // socket could be opened; a second call does nothing and returns the first result.
    bool start(DataReceived onData, Dropped onDropped = {});
    bool listening() const { return fd_ >= 0; }
    QString errorString() const { return error_; }
    uint16_t localPort() const { return port_; }

    // During a data-received call: copies up to size bytes of that datagram into buffer and
    // returns their number. Elsewhere: -1.
    int ReadBuffer(char* buffer, int size) const;

    // Bytes the queue holds now, as counted against its bound.
    size_t queuedBytes() const { return queue_.heldBytes(); }

private:
    void drain();    // drain thread
    void deliver();  // GUI thread

    int fd_ = -1;
    uint16_t port_ = 0;
    bool started_ = false;
    QString error_;
    DataReceived onData_;
    Dropped onDropped_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};

    DatagramQueue queue_;

    // GUI thread: the datagram being delivered.
    const char* currentData_ = nullptr;
    int currentSize_ = -1;
};

// A datagram as one log line: its CR and LF bytes written as the two characters \r and
// \n, so that a sender cannot start lines of its own (a forged time stamp, say). GBK never
// uses those bytes inside a character.
std::string EscapeLineBreaks(std::string_view bytes);

}  // namespace padex::script
