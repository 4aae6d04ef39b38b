#pragma once
// A simulated board (and any other HID devices a test wants) behind the controller
// interface, for the tests and the demo build. It answers commands the way the board does:
// 0x22 with the device ID and board information, 0x10 / 0x11 / 0x27 with their
// confirmations, and 0x25 by leaving the bus and coming back 300 ms later. Its input
// reports take the same reader thread and hand-over path as a real board's.
//
// Device ids: the boards made by the constructor are 0 .. boards-1; addDevice() numbers on
// from there. Everything that takes a board takes any device id. All calls except send()
// and stallWrites() belong to the GUI thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "device/HidController.h"

namespace padex::device {

class SimulatedController : public HidController {
    Q_OBJECT
public:
    static constexpr uint32_t kDeviceId = 305419896;  // 0x12345678: board 0's; board n's is n more
    static constexpr int kRebootMs = 300;
    // What a board keeps of its received reports: the latest ones, oldest dropped first.
    static constexpr size_t kTrafficKept = 4096;
    // Input reports waiting for the reader; a board sending faster than the window takes
    // them loses the newest, as a full hidraw buffer does.
    static constexpr size_t kInputQueued = 1024;
    // Pins a report can name: the pin number travels in one byte.
    static constexpr int kMaxPin = 255;

    // That many boards, plugged, read-write, 65-byte output reports.
    explicit SimulatedController(QObject* parent = nullptr, int boards = 1);
    ~SimulatedController() override;

    void enumerate(const std::function<bool(HidDevice& dev, int idx)>& cb) override;
    std::unique_ptr<HidDevice> checkOutByIndex(int idx) override;

    // Another plugged HID device; a device-set change.
    int addDevice(HidAttributes attributes, HidCaps caps, bool readWrite);
    void removeDevice(int id);

    int boardCount() const;
    void unplug(int board = 0);
    void plug(int board = 0);
    bool plugged(int board = 0) const;

    // The board sends an input report: report ID first, padded with zeros to 65 bytes.
    // Any thread. Delivered only while the board is bound (a reader runs for it).
    void send(std::vector<uint8_t> report, int board = 0);
    // Pin pressed: reply 0x23 for it, then 0x24 when the pin's action is the PC operation.
    // A pin outside 0 .. kMaxPin is refused: nothing is sent and the result is false.
    bool press(int pin, int board = 0);

    // Every output report a board receives, report ID first, as written; traffic() holds
    // the latest kTrafficKept of them, oldest first.
    void setTrafficObserver(std::function<void(const std::vector<uint8_t>&)> observer);
    std::vector<std::vector<uint8_t>> traffic(int board = 0) const;
    // Returns once every output report posted to a board so far is written (its poster
    // told) or dropped; false when that takes longer than timeout. Any thread.
    bool waitForWrites(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // While stalled, the board takes no output report: each write waits (as a board that
    // stops answering its USB host) until the stall ends or the board is pulled out.
    void stallWrites(bool stalled, int board = 0);
    // Writes waiting in a stall now, of every board.
    int heldWrites() const;
    // The AssignmentKind (byte 2 & 0x1F) of the action command 0x10 last gave the pin.
    std::optional<uint8_t> pinKind(int pin, int board = 0) const;

    struct Model;  // shared with the checked-out device objects

private:
    void setPlugged(int id, bool plugged);

    std::shared_ptr<Model> model_;
    // The list as the last enumeration saw it: device ids, row for row with idx.
    std::vector<int> list_;
};

}  // namespace padex::device
