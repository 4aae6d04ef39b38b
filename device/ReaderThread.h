#pragma once
// The reader of one bound device: a thread that reads input reports and calls the data
// handler with each one, on this thread, before it reads on. Nothing it does waits for the
// window: what the window must show, the handler posts to it. A reply that arrives while a
// command is being written waits for that write's report first (WriteGate), so a command's
// trace comes before its reply's lines.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/HidController.h"
#include "device/WriterThread.h"

namespace padex::device {

class ReaderThread {
public:
    // Fills buf with one input report, report ID first, and returns its length; 0 when
    // nothing came within a short time (so that the reader can notice a stop); negative when
    // the device failed (the reader ends). Runs on the reader thread only.
    using ReadFn = std::function<int(std::vector<uint8_t>& buf)>;

    // wake, when given, interrupts a read in progress (called on stop); gate, when given,
    // orders each report after the write in progress.
    ReaderThread(HidDevice& device, HidDataEvent event, ReadFn read,
                 std::function<void()> wake = {}, std::shared_ptr<WriteGate> gate = {});
    ReaderThread(const ReaderThread&) = delete;
    ReaderThread& operator=(const ReaderThread&) = delete;
    ~ReaderThread();

    // Joins the thread (from inside the handler: lets it end by itself). No handler runs
    // after it returns.
    void stop();
    // The thread has ended by itself (the device failed) or been stopped.
    bool finished() const;

private:
    struct Shared;
    static void Run(const std::shared_ptr<Shared>& s);
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace padex::device
