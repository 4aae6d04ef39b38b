#pragma once
// The window's UDP socket component: bound to all local IPv4 addresses at a port the system
// chooses, from start() until destruction. A thread of its own only drains the socket into
// a queue, so a burst is not dropped while the GUI thread is busy (a script running, say);
// the GUI thread then gets one data-received call per datagram, in arrival order, and reads
// the datagram's bytes with ReadBuffer() during that call.
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace padex::script {

class UdpDatagramLog : public QObject {
    Q_OBJECT
public:
    // The most the component reads of one datagram; the rest of a longer one is dropped.
    static constexpr int kMaxRead = 2048;
    // Asked of the kernel so that a burst fits while the drain thread catches up.
    static constexpr int kReceiveBufferBytes = 8 << 20;

    // numberBytes: bytes read of the datagram (at most kMaxRead); fromIp "%d.%d.%d.%d".
    using DataReceived = std::function<void(int numberBytes, const QString& fromIp, int port)>;

    explicit UdpDatagramLog(QObject* parent = nullptr);
    // Closes the socket and joins the drain thread.
    ~UdpDatagramLog() override;

    // Binds 0.0.0.0 port 0 and starts draining. False (errorString() says why) when no
    // socket could be opened; a second call does nothing and returns the first result.
    bool start(DataReceived onData);
    bool listening() const { return fd_ >= 0; }
    QString errorString() const { return error_; }
    uint16_t localPort() const { return port_; }

    // During a data-received call: copies up to size bytes of that datagram into buffer and
    // returns their number. Elsewhere: -1.
    int ReadBuffer(char* buffer, int size) const;

private:
    // What one receive call brought: the datagrams back to back, so that the drain thread
    // makes two allocations per batch rather than one per datagram.
    struct Batch {
        struct Entry {
            uint32_t offset = 0;
            uint32_t size = 0;
            uint32_t address = 0;  // host order
            uint16_t port = 0;
        };
        std::string bytes;
        std::vector<Entry> entries;
    };

    void drain();    // drain thread
    void deliver();  // GUI thread

    int fd_ = -1;
    uint16_t port_ = 0;
    bool started_ = false;
    QString error_;
    DataReceived onData_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};

    std::mutex mutex_;
    std::deque<Batch> queue_;
    bool notified_ = false;  // one queued deliver() while datagrams wait

    // GUI thread: batches moved out of queue_, the next entry of the first, and the datagram
    // being delivered.
    std::deque<Batch> taken_;
    size_t next_ = 0;
    const char* currentData_ = nullptr;
    int currentSize_ = -1;
};

}  // namespace padex::script
