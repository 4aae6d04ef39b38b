#pragma once
// The reader of one bound device: a thread that reads input reports and hands each one, by
// value, to the GUI thread with a synchronous hand-over; it waits until the data handler has
// returned before it reads on. Stopping cancels a pending hand-over first, so the GUI thread
// can stop a reader that is waiting for it, even from inside the data handler itself.
#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/HandOver.h"
#include "device/HidController.h"

namespace padex::device {

class ReaderThread {
public:
    // Fills buf with one input report, report ID first, and returns its length; 0 when
    // nothing came within a short time (so that the reader can notice a stop); negative when
    // the device failed (the reader ends). Runs on the reader thread only.
    using ReadFn = std::function<int(std::vector<uint8_t>& buf)>;

    // context: a QObject of the GUI thread; handlers run in its thread and no more once it
    // is gone. wake, when given, interrupts a read in progress (called on stop).
    ReaderThread(QObject* context, HidDevice& device, HidDataEvent event, ReadFn read,
                 std::function<void()> wake = {});
    ReaderThread(const ReaderThread&) = delete;
    ReaderThread& operator=(const ReaderThread&) = delete;
    ~ReaderThread();

    // Cancels any pending hand-over and joins the thread. No handler runs after it returns.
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
