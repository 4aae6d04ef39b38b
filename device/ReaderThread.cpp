#include "device/ReaderThread.h"

#include <algorithm>
#include <exception>

#include "base/Diagnostics.h"

namespace padex::device {

// What the thread uses. It is shared with the thread so that a reader which could not be
// joined (a stop on its own thread) still has it while it winds down.
struct ReaderThread::Shared {
    Shared(HidDevice& device, HidDataEvent event, ReadFn read, std::function<void()> wake,
           std::shared_ptr<WriteGate> gate)
        : device(&device),
          name(device.name()),
          event(std::move(event)),
          read(std::move(read)),
          wake(std::move(wake)),
          gate(std::move(gate)) {}

    HidDevice* device;
    std::string name;
    HidDataEvent event;
    ReadFn read;
    std::function<void()> wake;
    std::shared_ptr<WriteGate> gate;
    std::atomic<bool> stopping{false};
    std::atomic<bool> finished{false};
};

namespace {

// An error in reply handling never escapes the thread: the next report is read as usual.
void Deliver(const HidDataEvent& event, HidDevice* device, const std::string& name,
             const std::vector<uint8_t>& report) {
    try {
        event(*device, report[0], report.data() + 1, uint16_t(report.size() - 1));
    } catch (const std::exception& e) {
        qCWarning(lcDevice, "HID %s: data handler failed: %s", name.c_str(), e.what());
    } catch (...) {
        qCWarning(lcDevice, "HID %s: data handler failed", name.c_str());
    }
}

}  // namespace

ReaderThread::ReaderThread(HidDevice& device, HidDataEvent event, ReadFn read,
                           std::function<void()> wake, std::shared_ptr<WriteGate> gate)
    : shared_(std::make_shared<Shared>(device, std::move(event), std::move(read), std::move(wake),
                                       std::move(gate))) {
    thread_ = std::thread([s = shared_] { Run(s); });
}

ReaderThread::~ReaderThread() { stop(); }

void ReaderThread::stop() {
    shared_->stopping = true;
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
            qCWarning(lcDevice, "HID %s: read failed; the reader stops", s->name.c_str());
            break;
        }
        if (n == 0) continue;
        if (s->gate) s->gate->await();
        const std::vector<uint8_t> report(buf.begin(),
                                          buf.begin() + std::min<size_t>(size_t(n), buf.size()));
        Deliver(s->event, s->device, s->name, report);
    }
    s->finished = true;
}

}  // namespace padex::device
