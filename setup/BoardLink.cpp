/*
 * Finds the controller's boards, holds one of them open and passes commands and replies.
 * attached() fills the index table that open() picks from, so it has to run first, and it closes
 * whatever was open. Replies are queued to the controller's thread, where a shared token decides
 * whether they are still wanted.
 */
#include "setup/BoardLink.h"

#include <QMetaObject>
#include <algorithm>
#include <vector>

#include "device/HidController.h"

namespace padex::setup {

namespace {

bool IsBoard(device::HidDevice& dev) {
    const device::HidAttributes a = dev.attributes();
    return dev.caps().outputReportByteLength >= device::kMinOutputReportLength &&
           a.vendorId == device::kBoardVendorId && a.productId == device::kBoardProductId;
}

}  // namespace

bool WriteCommand(device::HidDevice& dev, const device::CommandReport& command) {
    const device::OutputFrame frame = device::FrameReport(command.data(), command.size());
    const int length = dev.caps().outputReportByteLength;
    // The frame is padded with zeros or cut to the length the device states. A negative length
    // gives an empty buffer, and the return line then writes nothing.
    std::vector<uint8_t> report(size_t(std::max(length, 0)), 0);
    std::copy_n(frame.begin(), std::min(report.size(), frame.size()), report.begin());
    return length > 0 && dev.writeFile(report.data(), length) > 0;
}

ControllerLink::ControllerLink(device::HidController& controller) : controller_(controller) {}

ControllerLink::~ControllerLink() { close(); }

std::vector<std::string> ControllerLink::attached() {
    close();
    indices_.clear();
    std::vector<std::string> paths;
    controller_.enumerate([&](device::HidDevice& dev, int idx) {
        if (IsBoard(dev)) {
            indices_.push_back(idx);
            paths.push_back(dev.name());
        }
        return true;
    });
    return paths;
}

int ControllerLink::inaccessible() { return controller_.inaccessibleBoards(); }

bool ControllerLink::open(size_t index, ReplyEvent onReply) {
    close();
    if (index >= indices_.size()) return false;
    open_ = controller_.checkOutByIndex(indices_[index]);
    if (!open_ || !open_->hasReadWriteAccess()) {
        open_.reset();
        return false;
    }
    openToken_ = std::make_shared<bool>(true);
    open_->setDataEvent(
        [controller = &controller_, token = openToken_, onReply = std::move(onReply)](
            device::HidDevice&, uint8_t, const uint8_t* data, uint16_t size) {
            // The bytes are copied because the call runs later. The token is read only then, so a
            // close() in between drops the reply.
            QMetaObject::invokeMethod(
                controller,
                [token, onReply, reply = std::vector<uint8_t>(data, data + size)] {
                    if (*token) onReply(reply.data(), reply.size());
                },
                Qt::QueuedConnection);
        });
    return true;
}

bool ControllerLink::send(const device::CommandReport& command) {
    return open_ && WriteCommand(*open_, command);
}

void ControllerLink::close() {
    // Queued calls hold their own share of the token, so it must turn false before this share is
    // let go.
    if (openToken_) *openToken_ = false;
    openToken_.reset();
    open_.reset();
}

}  // namespace padex::setup
