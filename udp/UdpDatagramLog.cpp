#include "udp/UdpDatagramLog.h"

#include <optional>

#include "base/Gbk.h"

namespace padex::udp {

UdpDatagramLog::UdpDatagramLog(QObject* parent, size_t maxQueuedBytes)
    : QObject(parent), queue_(maxQueuedBytes) {}

UdpDatagramLog::~UdpDatagramLog() {
    ending_ = true;  // a round being delivered stops at the next datagram
    socket_.wake();
    if (drainThread_.joinable()) drainThread_.join();
    {
        std::lock_guard lock(wakeMutex_);
        stopping_ = true;
    }
    wakeUp_.notify_one();
    if (logThread_.joinable()) logThread_.join();
}

bool UdpDatagramLog::start(DataReceived onData, Dropped onDropped) {
    if (started_) return listening();
    started_ = true;
    onData_ = std::move(onData);
    onDropped_ = std::move(onDropped);
    if (!socket_.open(kMaxRead, kReceiveBufferBytes)) return false;
    logThread_ = std::thread([this] { deliver(); });
    drainThread_ = std::thread([this] { drain(); });
    return true;
}

void UdpDatagramLog::wakeLogger() {
    {
        std::lock_guard lock(wakeMutex_);
        woken_ = true;
    }
    wakeUp_.notify_one();
}

void UdpDatagramLog::drain() {
    // One batch per receive call and one lock per batch: a sender on the same machine writes
    // faster than one queue push per datagram could keep up with. The batch is gathered in
    // room kept for the largest receive, then queued at its own size: the queue's bound
    // counts bytes held, not the room a growing string leaves spare.
    DatagramQueue::Batch gathered;
    gathered.bytes.reserve(size_t(kMaxRead) * 64);
    const auto got = [&gathered](const platform::UdpSocket::Datagram& d) {
        gathered.add(d.data, d.size, d.address, d.port);
    };
    const auto lost = [&](uint64_t count) {
        if (!gathered.entries.empty()) {
            gathered.droppedAfter += count;
            return;
        }
        // Lost before this receive's first datagram: counted in a place of its own.
        DatagramQueue::Batch before;
        before.droppedAfter = count;
        taken_ += count;
        if (queue_.push(std::move(before))) wakeLogger();
    };
    for (;;) {
        gathered.bytes.clear();
        gathered.entries.clear();
        gathered.droppedAfter = 0;
        if (!socket_.receive(got, lost)) return;
        DatagramQueue::Batch batch;
        batch.bytes.assign(gathered.bytes);
        batch.entries.assign(gathered.entries.begin(), gathered.entries.end());
        batch.droppedAfter = gathered.droppedAfter;
        const uint64_t taken = batch.entries.size() + batch.droppedAfter;
        if (queue_.push(std::move(batch))) wakeLogger();
        taken_ += taken;
    }
}

void UdpDatagramLog::deliver() {
    std::unique_lock lock(wakeMutex_);
    for (;;) {
        wakeUp_.wait(lock, [this] { return woken_ || stopping_; });
        if (stopping_) return;
        woken_ = false;
        lock.unlock();
        // While this runs the queue counts its consumer as woken, so a push in between does
        // not wake it twice; finishRound() says whether more came meanwhile.
        do {
            while (const std::optional<DatagramQueue::Item> item = queue_.next()) {
                if (ending_) return;
                if (item->dropped > 0) {
                    if (onDropped_) onDropped_(item->dropped);
                    continue;
                }
                if (onData_) onData_(item->bytes, DottedAddress(item->address), item->port);
            }
        } while (queue_.finishRound());
        lock.lock();
        if (stopping_) return;
    }
}

void LogDatagram(ActivityLogSink& log, std::string_view bytes) {
    // Its text is one line whatever the datagram holds (its line breaks show escaped), and
    // it follows its heading at once: another thread's line never falls between the two.
    const QString lines[] = {QStringLiteral("UDP收到数据"),
                             GbkToQString(EscapeLineBreaks(bytes.substr(0, bytes.find('\0'))))};
    log.logLines(lines);
}

void LogDropped(ActivityLogSink& log, uint64_t count) {
    log.log(QStringLiteral("UDP: %1 datagrams dropped").arg(qulonglong(count)));
}

QString DottedAddress(uint32_t a) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(a >> 24)
        .arg((a >> 16) & 0xFF)
        .arg((a >> 8) & 0xFF)
        .arg(a & 0xFF);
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

}  // namespace padex::udp
