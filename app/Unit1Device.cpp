// Device discovery and selection, and the board's report protocol: the device list, the
// command buttons, SendReport and the reply handler.
#include <QCoreApplication>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "app/ActivityLog.h"
#include "app/AppText.h"
#include "app/Unit1.h"
#include "base/Gbk.h"
#include "base/StrToInt.h"
#include "device/HidController.h"
#include "device/Protocol.h"
#include "ui_SupportPage.h"
#include "ui_Unit1.h"

namespace padex::app {

using device::CommandReport;
using device::HidDevice;

bool TForm1::HidCtlEnumerate(HidDevice& hidDev, int idx) {
    ui->DevListBox->setCurrentRow(-1);
    if (hidDev.caps().outputReportByteLength < device::kMinOutputReportLength) return true;
    const device::HidAttributes a = hidDev.attributes();
    if (a.vendorId != device::kBoardVendorId) return true;
    if (a.productId != device::kBoardProductId) return true;
    ui->DevListBox->addItem(
        QString::asprintf("Device VID=%04X PID=%04X", unsigned(a.vendorId), unsigned(a.productId)));
    devObjects_.push_back(HidCtl ? HidCtl->checkOutByIndex(idx) : nullptr);
    Log(QCoreApplication::translate("Unit1Device", "检测到设备已连接"));
    return true;
}

void TForm1::HidCtlDeviceChange() {
    // First to last, each release stops and joins that device's reader.
    for (auto& dev : devObjects_) dev.reset();
    devObjects_.clear();
    ui->DevListBox->clear();
    if (HidCtl)
        HidCtl->enumerate([this](HidDevice& dev, int idx) { return HidCtlEnumerate(dev, idx); });
    UpdateDeviceHint();
    if (ui->DevListBox->count() == 0) return;
    ui->DevListBox->setCurrentRow(0);
    DevListBoxClick();
    BindSelectedDevice();
}

void TForm1::UpdateDeviceHint() {
    ui->DevListBox->setEmptyHint(DeviceListHint(HidCtl ? HidCtl->inaccessibleBoards() : 0));
}

HidDevice* TForm1::SelectedDevice() const {
    const int row = ui->DevListBox->currentRow();
    // A Ctrl+click empties the selection but leaves the current row: commands follow the
    // selection, so none goes to a board the list no longer shows as chosen.
    if (row >= 0 && row < ui->DevListBox->count() && !ui->DevListBox->item(row)->isSelected())
        return nullptr;
    if (row < 0 || row >= ui->DevListBox->count() || size_t(row) >= devObjects_.size())
        return nullptr;
    return devObjects_[size_t(row)].get();
}

void TForm1::DevListBoxClick() {
    HidDevice* dev = SelectedDevice();
    if (!dev) return;
    const device::HidAttributes a = dev->attributes();
    Log(QString::asprintf("VID=%04X PID=%04X, OutputReportByteLength:%d,", unsigned(a.vendorId),
                          unsigned(a.productId), int(dev->caps().outputReportByteLength)));
}

void TForm1::BindSelectedDevice() {
    HidDevice* dev = SelectedDevice();
    if (!dev) return;
    if (dev->hasReadWriteAccess())
        dev->setDataEvent([this](HidDevice& d, uint8_t reportId, const uint8_t* data,
                                 uint16_t size) { HidDeviceData(d, reportId, data, size); });
    else
        dev->setDataEvent({});
}

void TForm1::SendReport(const uint8_t* command, int count) {
    WriteReport(SelectedDevice(), command, count);
}

void TForm1::SendReport(const uint8_t* command, int count, std::vector<QString> after) {
    WriteReport(SelectedDevice(), command, count, std::move(after));
}

int TForm1::WriteReport(HidDevice* dev, const uint8_t* command, int count,
                        std::vector<QString> after) {
    const device::OutputFrame frame = device::FrameReport(command, size_t(std::max(count, 0)));
    const auto logAfter = [this](const std::vector<QString>& lines) {
        for (const QString& line : lines) Log(line);
    };
    if (!dev) {
        logAfter(after);
        return 0;
    }
    // The device takes reports of its own length: the frame, then zeros for a longer one.
    const int length = dev->caps().outputReportByteLength;
    std::vector<uint8_t> report(size_t(length), 0);
    std::copy_n(frame.begin(), std::min(report.size(), frame.size()), report.begin());
    // The marker is tested at the send; the trace is logged on the board's writer thread
    // once the write has returned, before any reply it brings.
    const bool traced = ProductMode();
    // The lines to follow stay with the window's caller when the post is refused.
    auto shared = std::make_shared<std::vector<QString>>(std::move(after));
    auto done = [this, traced, report, shared, logAfter](int written) {
        if (traced)
            Log(QString::fromLatin1(
                device::WriteTrace(report.data(), std::clamp(written, 0, int(report.size())))
                    .c_str()));
        logAfter(*shared);
    };
    if (dev->postWrite(std::move(report), std::move(done))) {
        writeRefused_ = false;
        return length;
    }
    // A board that takes no more commands (its writes stall): said once until one goes again.
    if (!writeRefused_.exchange(true))
        Log(QCoreApplication::translate("Unit1Device", "命令未发送：设备不再接收命令"));
    logAfter(*shared);
    return 0;
}

void TForm1::HidDeviceData(HidDevice& hidDev, uint8_t reportId, const uint8_t* data,
                           uint16_t size) {
    // On the board's reader thread: the reply is decoded and logged here and a run it asks
    // for starts here, so no report waits for the window. What the window does with it is
    // posted, by value. Nothing may escape; an error is shown once the window gets to it.
    // The window is woken for the reply's lines once the run it asks for is under way.
    const LogSink::WakeLater wakeLater(log_->sink());
    try {
        // Taken first: the reply's effects may release the device (a refresh).
        const std::string path = hidDev.name();
        if (ProductMode())
            Log(QString::fromLatin1(device::ReadTrace(reportId, data, size).c_str()));
        const device::ReplyEffect effect = device::DecodeReply(data, size);
        for (const QString& line : effect.logLines) Log(line);
        std::optional<std::vector<std::string>> loaded;
        if (effect.runPin) loaded = StartPinOperations(*effect.runPin);
        ReplyUpdate update{path, std::vector<uint8_t>(data, data + size), effect.deviceIdText,
                           effect.pinIndex, std::move(loaded)};
        switch (
            replyBacklog_.offer(update, pendingReplyUpdates_.load() >= kMaxPendingReplyUpdates)) {
            case ReplyBacklog::Offer::Post:
                pendingReplyUpdates_.fetch_add(1);
                PostToWindow([this, update = std::move(update)] {
                    pendingReplyUpdates_.fetch_sub(1);
                    ApplyReplyUpdate(update);
                });
                break;
            case ReplyBacklog::Offer::PostDrain:
                PostToWindow([this] { ApplyReplyBacklog(); });
                break;
            case ReplyBacklog::Offer::Taken:
                break;
        }
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        PostToWindow([this, text] { ShowMessageBox(kAppTitle, text); });
    }
}

void TForm1::ApplyReplyUpdate(const ReplyUpdate& update) {
    try {
        if (update.deviceId) ui->edtDevid->setText(*update.deviceId);
        if (update.pin) ui->cbbPIN->setCurrentIndex(*update.pin);
        if (update.loaded) ShowPinOperations(*update.loaded);
        SetupReplyReceived(update.path, update.reply.data(), update.reply.size());
    } catch (const std::exception& e) {
        ShowMessageBox(kAppTitle, QString::fromUtf8(e.what()));
    }
}

void TForm1::ApplyReplyBacklog() {
    ReplyBacklog::Drained held = replyBacklog_.drain();
    if (held.lost)
        Log(QCoreApplication::translate("Unit1Device", "窗口跟不上设备的回复：%1 个回复未更新窗口")
                .arg(held.lost));
    try {
        for (const auto& [path, reply] : held.replies)
            SetupReplyReceived(path, reply.data(), reply.size());
        if (held.deviceId) ui->edtDevid->setText(*held.deviceId);
        if (held.pin) ui->cbbPIN->setCurrentIndex(*held.pin);
        if (held.loaded) ShowPinOperations(*held.loaded);
    } catch (const std::exception& e) {
        ShowMessageBox(kAppTitle, QString::fromUtf8(e.what()));
    }
}

namespace {
void Send(TForm1& form, const CommandReport& report) {
    form.SendReport(report.data(), int(report.size()));
}
}  // namespace

void TForm1::btnReadDEVIDClick(QObject*) {
    ui->edtDevid->setText(QString());
    Send(*this, device::ReadDeviceIdTemplate());
}

void TForm1::btnReadKeycodeClick() {
    const int pin = SelectedIndex(ui->cbbPIN);
    if (pin < 0) return;  // pin text typed by hand: byte 1 would be 0
    CommandReport report = device::ReadKeyCodeTemplate();
    report[1] = uint8_t(pin + 1);
    Send(*this, report);
}

void TForm1::btnRebootClick() { Send(*this, device::RebootTemplate()); }

void TForm1::Button2Click() { Send(*this, device::BootTemplate()); }

void TForm1::Button4Click() {
    CommandReport report = device::LedTemplate();
    // A conversion error goes to the standard error box; nothing is sent then.
    report[1] = uint8_t(StrToInt(QStringToGbk(SupportControls().edtpin->text())) & 0xFF);
    report[2] = 0;
    Send(*this, report);
}

void TForm1::btnSetdefClick() { Send(*this, device::FactoryDefaultTemplate()); }

void TForm1::btnDFUClick() { Send(*this, device::FirmwareUpdateTemplate()); }

bool TForm1::ProductMode() const { return productMarker_.present(); }

}  // namespace padex::app
