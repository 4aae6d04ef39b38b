#include "setup/BoardLink.h"

#include <algorithm>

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
    open_->setDataEvent([onReply = std::move(onReply)](device::HidDevice&, uint8_t,
                                                       const uint8_t* data,
                                                       uint16_t size) { onReply(data, size); });
    return true;
}

bool ControllerLink::send(const device::CommandReport& command) {
    return open_ && WriteCommand(*open_, command);
}

void ControllerLink::close() { open_.reset(); }

}  // namespace padex::setup
