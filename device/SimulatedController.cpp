/*
 * Plays HID boards in memory, with the same reader and writer threads a bound device needs.
 * Enumeration records the plugged devices by row, and checking out a row makes a SimHidDevice.
 * What is written to it goes through Write, which logs the report and lets Answer put the board's
 * reply in an InputQueue, from which the ReaderThread feeds the data handler. The state lies in
 * Model under one mutex, which is released before observers, replies and signals run, because
 * these may take it again. A generation number ties a checked-out object to one plug-in of its
 * device.
 */
#include "device/SimulatedController.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "device/Protocol.h"
#include "device/ReaderThread.h"

namespace padex::device {

namespace {

constexpr size_t kReportLength = 65;
// Longest wait of one pop; it then returns 0 and the reader loop checks again whether it must
// stop.
constexpr int kReadWaitMs = 50;

// The input reports on their way from a board to its reader.
class InputQueue {
public:
    void push(std::vector<uint8_t> report) {
        {
            std::lock_guard lock(mutex_);
            if (closed_ || reports_.size() >= SimulatedController::kInputQueued) return;
            reports_.push_back(std::move(report));
        }
        cv_.notify_one();
    }
    // Follows the ReadFn contract: the report's length, 0 on timeout, -1 once closed. Closed is
    // tested first, so reports still queued at that moment are not handed out.
    int pop(std::vector<uint8_t>& buf) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::milliseconds(kReadWaitMs),
                     [&] { return closed_ || !reports_.empty(); });
        if (closed_) return -1;
        if (reports_.empty()) return 0;
        buf = std::move(reports_.front());
        reports_.pop_front();
        return int(buf.size());
    }
    // Final for this queue: the flag is never cleared, and the next handler set on a device gets a
    // queue of its own.
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::vector<uint8_t>> reports_;
    bool closed_ = false;
};

// Entries are added but never removed, so an id stays the index of its device. Adding one can move
// the others in memory, so a reference to an entry holds only while the model's lock does.
struct SimDevice {
    HidAttributes attributes;
    HidCaps caps;
    bool readWrite = true;
    bool plugged = true;
    unsigned generation = 0;  // counts plug-ins; an object checked out earlier stays dead
    bool checkedOut = false;
    // By pin number, filled by command 0x10. Like the traffic, it survives unplugging, so
    // assignments outlast a reboot.
    std::map<int, uint8_t> pinKinds;
    std::deque<std::vector<uint8_t>> traffic;  // at most kTrafficKept
    std::shared_ptr<InputQueue> queue;         // set while a reader runs for the device
    bool stalled = false;                      // writes wait until it is cleared
};

// Only lengthens: a report over 65 bytes passes unchanged.
std::vector<uint8_t> Padded(std::vector<uint8_t> report) {
    if (report.size() < kReportLength) report.resize(kReportLength, 0);
    return report;
}

// A reply of the board: report ID 0, then Data with the reply code in byte 0.
std::vector<uint8_t> Reply(uint8_t code) {
    std::vector<uint8_t> r(kReportLength, 0);
    r[1] = code;
    return r;
}

// Each board its own ID: board 0 has kDeviceId, the next ones count on from it.
std::vector<uint8_t> DeviceIdReply(int id) {
    std::vector<uint8_t> r(kReportLength, 0);  // report ID 0, then the Data
    // Board 1 has ID 0x12345679, sent as 79 56 34 12 in Data bytes 4 to 7. The 64 Data bytes fill
    // the report exactly behind its ID byte.
    const auto data = DeviceIdReplyData(SimulatedController::kDeviceId + uint32_t(id), 0x0105, 3);
    std::copy(data.begin(), data.end(), r.begin() + 1);
    return r;
}

}  // namespace

// Held by shared pointer from the controller, the checked-out devices and their writes, so it
// lives until the last of them is done, even after the controller is gone.
struct SimulatedController::Model {
    mutable std::mutex mutex;
    std::condition_variable stallEnded;
    std::condition_variable writesDone;
    int writesPending = 0;           // posted and not yet written (or dropped)
    int writesHeld = 0;              // waiting in a stall
    std::vector<SimDevice> devices;  // by id
    int boards = 0;
    std::function<void(const std::vector<uint8_t>&)> observer;
    QPointer<SimulatedController> controller;

    // Call with the mutex held, since addDevice can change the vector at the same time.
    bool valid(int id) const { return id >= 0 && size_t(id) < devices.size(); }
    // Takes the queue under the lock but pushes after it. The shared pointer keeps the queue alive
    // if the device is unbound in between, and a queue closed by then ignores the report. With no
    // reader bound, the report is dropped.
    void deliver(int id, std::vector<uint8_t> report) {
        std::shared_ptr<InputQueue> queue;
        {
            std::lock_guard lock(mutex);
            if (!valid(id) || !devices[id].plugged) return;
            queue = devices[id].queue;
        }
        if (queue) queue->push(Padded(std::move(report)));
    }
};

namespace {

// Decides who answers commands: any other device logs what it receives but sends no reply.
bool IsBoard(const HidAttributes& a) {
    return a.vendorId == kBoardVendorId && a.productId == kBoardProductId;
}

std::string SimName(int id) { return "sim:" + std::to_string(id); }

// What the enumeration callback sees of a device: a snapshot, owned by the controller.
class SimInfo : public HidDevice {
public:
    SimInfo(int id, const SimDevice& d) : id_(id), d_(d) {}
    HidAttributes attributes() const override { return d_.attributes; }
    HidCaps caps() const override { return d_.caps; }
    bool hasReadWriteAccess() const override { return d_.readWrite; }
    std::string name() const override { return SimName(id_); }
    void setDataEvent(HidDataEvent) override {}
    int writeFile(const uint8_t*, int) override { return 0; }

private:
    int id_;
    SimDevice d_;
};

// A checked-out device of the simulated bus.
class SimHidDevice : public HidDevice {
public:
    // Runs while checkOutByIndex holds the model's lock, so nothing here may take it. The copied
    // attributes let the getters work without the lock, even when the device is gone.
    SimHidDevice(std::shared_ptr<SimulatedController::Model> model, int id, const SimDevice& d)
        : model_(std::move(model)),
          id_(id),
          generation_(d.generation),
          attributes_(d.attributes),
          caps_(d.caps),
          readWrite_(d.readWrite) {}

    ~SimHidDevice() override {
        writer_.stop();
        // Must come before the lock: it waits for the reader, whose handler may itself be waiting
        // for that lock, for instance in postWrite.
        setDataEvent({});
        std::lock_guard lock(model_->mutex);
        // Back into the pool, unless the device was pulled out meanwhile (then it is free
        // already and may have been checked out again since it came back).
        if (model_->devices[id_].generation == generation_) model_->devices[id_].checkedOut = false;
    }

    HidAttributes attributes() const override { return attributes_; }
    HidCaps caps() const override { return caps_; }
    bool hasReadWriteAccess() const override { return readWrite_; }
    std::string name() const override { return SimName(id_); }

    // Ends the previous reader before starting another. An empty event only unbinds, and a device
    // without read-write access gets no reader.
    void setDataEvent(HidDataEvent event) override {
        if (reader_) {
            reader_->stop();
            reader_.reset();
            std::lock_guard lock(model_->mutex);
            // After a replug the slot may hold the queue of a newer object for the same device, so
            // only this object's own queue is cleared.
            if (model_->devices[id_].queue == queue_) model_->devices[id_].queue.reset();
            queue_.reset();
        }
        if (!event || !readWrite_) return;
        auto queue = std::make_shared<InputQueue>();
        {
            std::lock_guard lock(model_->mutex);
            // Tested under the same lock that stores the queue; otherwise a dead object could take
            // over the slot of the next plug-in.
            if (!alive()) return;
            model_->devices[id_].queue = queue;
        }
        queue_ = queue;
        // The queue is in the model before the thread starts, so a report sent in between waits
        // there. Closing it as the wake call ends a waiting pop at once instead of after the
        // timeout.
        reader_ = std::make_unique<ReaderThread>(
            *this, std::move(event), [queue](std::vector<uint8_t>& buf) { return queue->pop(buf); },
            [queue] { queue->close(); }, gate_);
    }

    // Writes on the calling thread, so during a stall the caller itself waits.
    int writeFile(const uint8_t* data, int length) override {
        if (!readWrite_) return 0;
        return Write(model_, id_, generation_, IsBoard(attributes_), data, length);
    }

    // Without access the write counts as handled: done gets 0 on the calling thread before this
    // returns, and the result is still true.
    bool postWrite(std::vector<uint8_t> report, std::function<void(int)> done) override {
        if (!readWrite_) {
            if (done) done(0);
            return true;
        }
        // Counted until the write is done or dropped, for waitForWrites.
        struct Pending {
            std::shared_ptr<SimulatedController::Model> model;
            // Runs when the last copy of the callback is destroyed, whether it was called or
            // dropped. As done runs while the callback still exists, waitForWrites cannot see zero
            // before the poster was told.
            ~Pending() {
                {
                    std::lock_guard lock(model->mutex);
                    --model->writesPending;
                }
                model->writesDone.notify_all();
            }
        };
        {
            // Counted before posting, since the writer may finish the report before post returns.
            std::lock_guard lock(model_->mutex);
            ++model_->writesPending;
        }
        auto pending = std::make_shared<Pending>();
        pending->model = model_;
        return writer_.post(std::move(report),
                            [pending = std::move(pending), done = std::move(done)](int written) {
                                if (done) done(written);
                            });
    }

private:
    // Owns what it uses: a write the board stalls may end after the object is gone.
    static int Write(const std::shared_ptr<SimulatedController::Model>& model, int id,
                     unsigned generation, bool board, const uint8_t* data, int length) {
        if (!data || length <= 0) return 0;
        std::vector<uint8_t> report(data, data + length);
        std::function<void(const std::vector<uint8_t>&)> observer;
        {
            std::unique_lock lock(model->mutex);
            // Looks the device up anew each time, because addDevice may move the entries while the
            // wait has released the lock.
            const auto alive = [&] {
                const SimDevice& d = model->devices[id];
                return d.plugged && d.generation == generation;
            };
            // Raised for every write, but the lock is given up only if the wait really blocks, so
            // heldWrites sees only stalled ones.
            ++model->writesHeld;
            model->stallEnded.wait(lock, [&] { return !alive() || !model->devices[id].stalled; });
            --model->writesHeld;
            // A write whose board was pulled out during the stall returns 0 and leaves no trace in
            // the traffic.
            if (!alive()) return 0;
            auto& traffic = model->devices[id].traffic;
            if (traffic.size() >= SimulatedController::kTrafficKept) traffic.pop_front();
            traffic.push_back(report);
            observer = model->observer;
        }
        // Called on the writing thread through a copy, without the lock, so it may call traffic()
        // or pinKind(). An observer replaced at this moment can still get this one report.
        if (observer) observer(report);
        // Comes after the logging, so a handler that sees the reply already finds the command in
        // the traffic.
        if (board) Answer(model, id, report);
        return length;
    }

    bool alive() const {  // under the model's lock
        const SimDevice& d = model_->devices[id_];
        return d.plugged && d.generation == generation_;
    }

    static void Answer(const std::shared_ptr<SimulatedController::Model>& model, int id,
                       const std::vector<uint8_t>& report) {
        if (report.size() < 2) return;
        const uint8_t* command = report.data() + 1;
        // Bytes past the end read as 0, so a short command acts as if padded with zeros.
        const auto byte = [&](size_t i) { return i + 1 < report.size() ? command[i] : 0; };
        switch (command[0]) {
            case 0x22:
                model->deliver(id, DeviceIdReply(id));
                break;
            case 0x10: {
                // The pin is byte 1 and the kind is the low five bits of byte 2: 0xE5 & 0x1F is
                // stored as 0x05. The block ends before the reply because deliver takes the same
                // mutex, which is not recursive.
                std::lock_guard lock(model->mutex);
                model->devices[id].pinKinds[byte(1)] = uint8_t(byte(2) & 0x1F);
            }
                model->deliver(id, Reply(0x10));
                break;
            case 0x11:
            case 0x27:
                model->deliver(id, Reply(command[0]));
                break;
            case 0x25: {
                // After the write has returned, as the board would: it leaves, then returns.
                SimulatedController* c = nullptr;
                {
                    std::lock_guard lock(model->mutex);
                    c = model->controller.data();
                }
                if (c)
                    QTimer::singleShot(0, c, [c, id] {
                        // With c as context, the timers fire on the controller's thread and are
                        // dropped if it is destroyed first. The replug raises the generation, so
                        // the object that sent the reboot stays dead and the board must be checked
                        // out again.
                        c->unplug(id);
                        QTimer::singleShot(SimulatedController::kRebootMs, c,
                                           [c, id] { c->plug(id); });
                    });
                break;
            }
            default:
                break;
        }
    }

    std::shared_ptr<SimulatedController::Model> model_;
    int id_;
    unsigned generation_;
    HidAttributes attributes_;
    HidCaps caps_;
    bool readWrite_;
    // The queue this object put in the model, kept to recognise it when unbinding.
    std::shared_ptr<InputQueue> queue_;
    std::unique_ptr<ReaderThread> reader_;
    std::shared_ptr<WriteGate> gate_ = std::make_shared<WriteGate>();
    // Must stay the last member: members are initialised in declaration order, and this one uses
    // model_, id_, generation_, attributes_ and gate_. It captures copies instead of this, so a
    // write can outlast the object.
    WriterThread writer_{[model = model_, id = id_, generation = generation_,
                          board = IsBoard(attributes_)](const uint8_t* data, size_t length) {
                             return Write(model, id, generation, board, data, int(length));
                         },
                         gate_};
};

}  // namespace

SimulatedController::SimulatedController(QObject* parent, int boards)
    : HidController(parent), model_(std::make_shared<Model>()) {
    model_->controller = this;
    // A negative count gives a bus without boards.
    model_->boards = std::max(boards, 0);
    for (int i = 0; i < model_->boards; ++i) {
        SimDevice d;
        d.attributes = {kBoardVendorId, kBoardProductId};
        d.caps = {65, 65};
        model_->devices.push_back(std::move(d));
    }
    // As the controller does: one device-set change once the event loop runs.
    QTimer::singleShot(0, this, [this] { emit deviceChange(); });
}

SimulatedController::~SimulatedController() {
    {
        std::lock_guard lock(model_->mutex);
        model_->observer = nullptr;
        model_->controller = nullptr;
        // Devices can outlive the controller, so their stalls end here. They stay plugged, so held
        // writes go through and return their full length, with the observer already cleared.
        for (SimDevice& d : model_->devices) d.stalled = false;
    }
    model_->stallEnded.notify_all();
}

void SimulatedController::enumerate(const std::function<bool(HidDevice& dev, int idx)>& cb) {
    std::vector<std::unique_ptr<SimInfo>> infos;
    {
        std::lock_guard lock(model_->mutex);
        list_.clear();
        for (size_t id = 0; id < model_->devices.size(); ++id) {
            const SimDevice& d = model_->devices[id];
            if (!d.plugged) continue;
            // Rows skip unplugged devices: with device 1 of 0, 1 and 2 pulled out the list is 0,
            // 2, and row 1 means device 2. It is complete even when the callback stops early.
            list_.push_back(int(id));
            infos.push_back(std::make_unique<SimInfo>(int(id), d));
        }
    }
    // The lock is free while the callback runs: it checks devices out.
    for (size_t i = 0; i < infos.size(); ++i)
        if (!cb(*infos[i], int(i))) break;
}

// The row refers to the latest enumeration. Null comes back for a row outside it, a device pulled
// out since, or one already checked out.
std::unique_ptr<HidDevice> SimulatedController::checkOutByIndex(int idx) {
    if (idx < 0 || size_t(idx) >= list_.size()) return nullptr;
    const int id = list_[idx];
    std::lock_guard lock(model_->mutex);
    SimDevice& d = model_->devices[id];
    if (d.checkedOut || !d.plugged) return nullptr;
    d.checkedOut = true;
    return std::make_unique<SimHidDevice>(model_, id, d);
}

int SimulatedController::addDevice(HidAttributes attributes, HidCaps caps, bool readWrite) {
    int id;
    {
        std::lock_guard lock(model_->mutex);
        SimDevice d;
        d.attributes = attributes;
        d.caps = caps;
        d.readWrite = readWrite;
        model_->devices.push_back(std::move(d));
        id = int(model_->devices.size()) - 1;
    }
    // Emitted without the lock, since a directly connected slot may enumerate at once.
    emit deviceChange();
    return id;
}

void SimulatedController::removeDevice(int id) { setPlugged(id, false); }

// Boards made by the constructor, plugged or not; addDevice does not change the number.
int SimulatedController::boardCount() const {
    std::lock_guard lock(model_->mutex);
    return model_->boards;
}

void SimulatedController::unplug(int board) { setPlugged(board, false); }
void SimulatedController::plug(int board) { setPlugged(board, true); }

bool SimulatedController::plugged(int board) const {
    std::lock_guard lock(model_->mutex);
    return model_->valid(board) && model_->devices[board].plugged;
}

void SimulatedController::setPlugged(int id, bool plugged) {
    std::shared_ptr<InputQueue> gone;
    {
        std::lock_guard lock(model_->mutex);
        // No change means no signal and no new generation.
        if (!model_->valid(id) || model_->devices[id].plugged == plugged) return;
        SimDevice& d = model_->devices[id];
        d.plugged = plugged;
        if (plugged) {
            // Raised on the way in only. While the device is out, plugged alone marks its objects
            // dead; once it is back, the higher number does.
            ++d.generation;
        } else {
            // A board pulled out fails its reader, as a real one does; the objects checked
            // out for it are dead and the next plug-in is free to check out.
            gone = std::move(d.queue);
            d.checkedOut = false;
        }
    }
    // The reader's pop now returns -1, which ends its thread as a failed read would.
    if (gone) gone->close();
    model_->stallEnded.notify_all();  // a stalled write fails with the board gone
    emit deviceChange();
}

int SimulatedController::heldWrites() const {
    std::lock_guard lock(model_->mutex);
    return model_->writesHeld;
}

bool SimulatedController::waitForWrites(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(model_->mutex);
    // Writes posted during the wait count too, so steady posting can use up the timeout. Direct
    // writeFile calls are not counted.
    return model_->writesDone.wait_for(lock, timeout, [&] { return model_->writesPending == 0; });
}

// The setting survives unplugging: a stalled board that comes back is still stalled.
void SimulatedController::stallWrites(bool stalled, int board) {
    {
        std::lock_guard lock(model_->mutex);
        if (!model_->valid(board)) return;
        model_->devices[board].stalled = stalled;
    }
    model_->stallEnded.notify_all();
}

void SimulatedController::send(std::vector<uint8_t> report, int board) {
    model_->deliver(board, std::move(report));
}

// The result tells only that the pin is in range, not that a reader got the reports.
bool SimulatedController::press(int pin, int board) {
    if (pin < 0 || pin > kMaxPin) return false;
    std::vector<uint8_t> keys = Reply(0x23);
    // One byte per pin after the reply code, as far as the report reaches.
    if (pin >= 1 && size_t(pin) + 1 < keys.size()) keys[1 + size_t(pin)] = 1;
    send(std::move(keys), board);
    // A pin never assigned has no value, which compares unequal, so only 0x23 is sent.
    if (pinKind(pin, board) == uint8_t(0x05)) {
        std::vector<uint8_t> run = Reply(0x24);
        run[2] = uint8_t(pin);
        send(std::move(run), board);
    }
    return true;
}

void SimulatedController::setTrafficObserver(
    std::function<void(const std::vector<uint8_t>&)> observer) {
    std::lock_guard lock(model_->mutex);
    model_->observer = std::move(observer);
}

std::vector<std::vector<uint8_t>> SimulatedController::traffic(int board) const {
    std::lock_guard lock(model_->mutex);
    if (!model_->valid(board)) return {};
    const auto& traffic = model_->devices[board].traffic;
    // A copy, so writes that arrive later do not change what the caller holds.
    return {traffic.begin(), traffic.end()};
}

// No value means either an unknown device or a pin that command 0x10 has not set.
std::optional<uint8_t> SimulatedController::pinKind(int pin, int board) const {
    std::lock_guard lock(model_->mutex);
    if (!model_->valid(board)) return std::nullopt;
    const auto& kinds = model_->devices[board].pinKinds;
    const auto it = kinds.find(pin);
    if (it == kinds.end()) return std::nullopt;
    return it->second;
}

}  // namespace padex::device
