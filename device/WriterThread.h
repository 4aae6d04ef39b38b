#pragma once
// The writes of one bound board, on a thread of their own: commands wait in a bounded queue
// and go out in order, so a board that stalls a write stalls only this thread, never the
// window nor the reader. Whoever posted a command is told on this thread how many bytes went
// out, before any reply that arrives meanwhile is handed on (WriteGate): the trace of a
// command keeps its place before the lines of its reply.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace padex::device {

// Orders replies after the write in progress. The writer marks each write; the reader asks
// before it hands a report on and waits, at most kMaxWait, for the write in progress to be
// done (its trace logged). A board that stalls a write delays its reports by no more.
class WriteGate {
public:
    static constexpr std::chrono::milliseconds kMaxWait{5};
    explicit WriteGate(std::chrono::milliseconds maxWait = kMaxWait) : maxWait_(maxWait) {}
    void begin();
    void end();
    void await();

private:
    const std::chrono::milliseconds maxWait_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool writing_ = false;
};

class WriterThread {
public:
    // Commands waiting at most; a post beyond them is refused.
    static constexpr size_t kMaxQueued = 64;
    // How long stop waits for a write the device is taking.
    static constexpr std::chrono::milliseconds kStopWait{20};
    // One output report as the device takes it; the bytes written, 0 or less on failure.
    using WriteFn = std::function<int(const uint8_t* data, size_t length)>;
    // Told the bytes written (0 on failure), on the writer thread.
    using Done = std::function<void(int written)>;

    WriterThread(WriteFn write, std::shared_ptr<WriteGate> gate);
    WriterThread(const WriterThread&) = delete;
    WriterThread& operator=(const WriterThread&) = delete;
    ~WriterThread();

    // Any thread. False, and done not called, when kMaxQueued commands wait or the writer
    // has stopped.
    bool post(std::vector<uint8_t> report, Done done);
    // Drops what waits; no done runs after it returns. A write the device is taking is
    // waited for up to kStopWait and reported; one it holds longer is left to end by itself
    // on its thread (the thread then ends) and never reported, so stopping never waits
    // long for a stalled board.
    void stop();
    size_t queued() const;

private:
    struct Shared;
    static void Run(const std::shared_ptr<Shared>& s);
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace padex::device
