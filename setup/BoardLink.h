#pragma once
// The boards a setup command talks to: the controller's boards in a process of its own, or
// the board a running window holds. Every call on one thread (the caller's event loop).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/Protocol.h"

namespace padex::device {
class HidController;
class HidDevice;
}  // namespace padex::device

namespace padex::setup {

using ReplyEvent = std::function<void(const uint8_t* data, size_t size)>;

class BoardLink {
public:
    virtual ~BoardLink() = default;
    // The boards attached, by path, in the controller's order.
    virtual std::vector<std::string> attached() = 0;
    // Boards attached that this user may not open (the udev rule is missing).
    virtual int inaccessible() = 0;
    // Opens one of them; its replies reach onReply until close(). False when it cannot be
    // opened.
    virtual bool open(size_t index, ReplyEvent onReply) = 0;
    // Writes one command to the open board; false when nothing was written.
    virtual bool send(const device::CommandReport& command) = 0;
    virtual void close() = 0;
};

// The boards of a controller (hidapi, the simulated board), as the device list would show
// them: vendor 0x5131, product 0x2019, output reports of 64 bytes or more.
class ControllerLink : public BoardLink {
public:
    explicit ControllerLink(device::HidController& controller);
    ~ControllerLink() override;
    std::vector<std::string> attached() override;
    int inaccessible() override;
    bool open(size_t index, ReplyEvent onReply) override;
    bool send(const device::CommandReport& command) override;
    void close() override;

private:
    device::HidController& controller_;
    std::vector<int> indices_;  // controller list positions of the boards
    std::unique_ptr<device::HidDevice> open_;
    // Replies are read on the board's reader thread and handed to the controller's thread;
    // one still queued when the board is closed is dropped.
    std::shared_ptr<bool> openToken_;
};

// Frames a command as the window's SendReport does and writes it; false when the device
// took nothing.
bool WriteCommand(device::HidDevice& device, const device::CommandReport& command);

}  // namespace padex::setup
