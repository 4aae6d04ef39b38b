#include "device/ReaderThread.h"

#include <QtDebug>
#include <algorithm>
#include <exception>

namespace padex::device {

// What the thread uses. It is shared with the thread so that a reader which could not be
// joined (a stop on its own thread) still has it while it winds down.
struct ReaderThread::Shared {
    Shared(QObject* context, HidDevice& device, HidDataEvent event, ReadFn read,
           std::function<void()> wake)
        : handOver(context),
          device(&device),
          name(device.name()),
          event(std::move(event)),
          read(std::move(read)),
          wake(std::move(wake)) {}

    HandOver handOver;
    HidDevice* device;
    std::string name;
    HidDataEvent event;
    ReadFn read;
    std::function<void()> wake;
    std::atomic<bool> stopping{false};
    std::atomic<bool> finished{false};
};

namespace {

void Deliver(const HidDataEvent& event, HidDevice* device, const std::string& name,
             const std::vector<uint8_t>& report) {
    try {
        event(*device, report[0], report.data() + 1, uint16_t(report.size() - 1));
    } catch (const std::exception& e) {
        // The window shows its own errors; this only keeps the hand-over alive.
        qWarning("HID %s: data handler failed: %s", name.c_str(), e.what());
    } catch (...) {
        qWarning("HID %s: data handler failed", name.c_str());
    }
}

}  // namespace

ReaderThread::ReaderThread(QObject* context, HidDevice& device, HidDataEvent event, ReadFn read,
                           std::function<void()> wake)
    : shared_(std::make_shared<Shared>(context, device, std::move(event), std::move(read),
                                       std::move(wake))) {
    thread_ = std::thread([s = shared_] { Run(s); });
}

ReaderThread::~ReaderThread() { stop(); }

void ReaderThread::stop() {
    shared_->stopping = true;
    shared_->handOver.cancel();
    if (shared_->wake) shared_->wake();
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();  // it reads no more: the loop checks stopping before every read
    else
        thread_.join();
}

bool ReaderThread::finished() const { return shared_->finished; }

void ReaderThread::Run(const std::shared_ptr<Shared>& s) {
    std::vector<uint8_t> buf;
    while (!s->stopping) {
        const int n = s->read(buf);
        if (s->stopping) break;
        if (n < 0) {
            qWarning("HID %s: read failed; the reader stops", s->name.c_str());
            break;
        }
        if (n == 0) continue;
        std::vector<uint8_t> report(buf.begin(), buf.begin() + std::min<size_t>(n, buf.size()));
        // Owned by the call: a cancelled call may still sit in the GUI queue after the
        // reader has gone. It never runs then, so the device pointer is not used stale.
        s->handOver.call([event = s->event, device = s->device, name = s->name,
                          report = std::move(report)] { Deliver(event, device, name, report); });
    }
    s->finished = true;
}

}  // namespace padex::device
