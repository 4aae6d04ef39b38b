#include "device/WriterThread.h"

#include <exception>

#include "base/Diagnostics.h"

namespace padex::device {

void WriteGate::begin() {
    std::lock_guard lock(mutex_);
    writing_ = true;
}

void WriteGate::end() {
    {
        std::lock_guard lock(mutex_);
        writing_ = false;
    }
    cv_.notify_all();
}

void WriteGate::await() {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, maxWait_, [&] { return !writing_; });
}

struct WriterThread::Shared {
    WriteFn write;
    std::shared_ptr<WriteGate> gate;
    mutable std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::pair<std::vector<uint8_t>, Done>> queue;
    bool stopping = false;
    bool writing = false;    // a write is with the device
    bool abandoned = false;  // stop gave up waiting for that write: its done never runs
    // Held while a done runs: stop() waits for it, so none runs once stop has returned.
    std::mutex doneMutex;
};

WriterThread::WriterThread(WriteFn write, std::shared_ptr<WriteGate> gate)
    : shared_(std::make_shared<Shared>()) {
    shared_->write = std::move(write);
    shared_->gate = std::move(gate);
    thread_ = std::thread([s = shared_] { Run(s); });
}

WriterThread::~WriterThread() { stop(); }

bool WriterThread::post(std::vector<uint8_t> report, Done done) {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopping || shared_->queue.size() >= kMaxQueued) return false;
        shared_->queue.emplace_back(std::move(report), std::move(done));
    }
    shared_->cv.notify_one();
    return true;
}

size_t WriterThread::queued() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->queue.size();
}

void WriterThread::stop() {
    bool stuck = false;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->stopping = true;
        shared_->queue.clear();
        // A write the board is taking now still gets its report (a reboot's trace), unless
        // the board holds it longer than this.
        shared_->cv.wait_for(lock, kStopWait, [&] { return !shared_->writing; });
        stuck = shared_->writing;
        shared_->abandoned = stuck;
    }
    shared_->cv.notify_all();
    // A done in progress finishes first; an abandoned write's never runs.
    { std::lock_guard wait(shared_->doneMutex); }
    if (!thread_.joinable()) return;
    if (stuck || thread_.get_id() == std::this_thread::get_id())
        thread_.detach();  // it owns what it uses and ends when the device lets go
    else
        thread_.join();
}

void WriterThread::Run(const std::shared_ptr<Shared>& s) {
    for (;;) {
        std::vector<uint8_t> report;
        Done done;
        {
            std::unique_lock lock(s->mutex);
            s->cv.wait(lock, [&] { return s->stopping || !s->queue.empty(); });
            if (s->stopping) return;
            report = std::move(s->queue.front().first);
            done = std::move(s->queue.front().second);
            s->queue.pop_front();
            s->writing = true;
        }
        if (s->gate) s->gate->begin();
        int written = 0;
        try {
            written = std::max(s->write(report.data(), report.size()), 0);
        } catch (const std::exception& e) {
            qCWarning(lcDevice, "HID write failed: %s", e.what());
        }
        bool tell = false;
        {
            std::lock_guard lock(s->mutex);
            s->writing = false;
            tell = !s->abandoned;
        }
        s->cv.notify_all();  // a stop waits for the write in progress
        {
            std::lock_guard hold(s->doneMutex);
            if (tell && done) {
                try {
                    done(written);
                } catch (const std::exception& e) {
                    qCWarning(lcDevice, "HID write: the caller's report failed: %s", e.what());
                } catch (...) {
                }
            }
        }
        if (s->gate) s->gate->end();
    }
}

}  // namespace padex::device
