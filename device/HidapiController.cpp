#include "device/HidapiController.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <libudev.h>
#include <unistd.h>
#include <QFile>
#include <QSocketNotifier>
#include <QtDebug>
#include <algorithm>
#include <optional>

#include "device/HidapiDevice.h"
#include "device/Protocol.h"
#include "device/ReportDescriptor.h"

namespace padex::device {

namespace {

constexpr size_t kMaxDescriptor = 4096;  // hidraw's largest report descriptor

// /dev/hidrawN -> its report descriptor in sysfs, which needs no access to the device.
std::optional<ReportLengths> ReadLengths(const std::string& path) {
    const QString node = QString::fromStdString(path).section(QLatin1Char('/'), -1);
    QFile file(QStringLiteral("/sys/class/hidraw/%1/device/report_descriptor").arg(node));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("HID %s: report descriptor unreadable: %s", path.c_str(),
                 qUtf8Printable(file.errorString()));
        return std::nullopt;
    }
    const QByteArray bytes = file.read(kMaxDescriptor);
    auto lengths = ParseReportDescriptor(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                         size_t(bytes.size()));
    if (!lengths) qWarning("HID %s: report descriptor malformed", path.c_str());
    return lengths;
}

// 1: read-write, 0: read-only, -1: cannot be opened at all.
int ProbeAccess(const std::string& path) {
    for (int flags : {O_RDWR, O_RDONLY}) {
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return flags == O_RDWR ? 1 : 0;
        }
    }
    return -1;
}

}  // namespace

HidapiController::HidapiController(QObject* parent)
    : HidController(parent), pool_(std::make_shared<Pool>()) {
    InitHidapi();
    coalesce_.setSingleShot(true);
    coalesce_.setInterval(kCoalesceMs);
    connect(&coalesce_, &QTimer::timeout, this, &HidController::deviceChange);
    startMonitor();
    // The first enumeration runs as soon as the event loop does.
    QTimer::singleShot(0, this, [this] { emit deviceChange(); });
}

HidapiController::~HidapiController() {
    delete notifier_;
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
}

void HidapiController::startMonitor() {
    udev_ = udev_new();
    if (!udev_) {
        qWarning("HID: udev_new failed; device changes go unnoticed");
        return;
    }
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_) {
        qWarning("HID: udev monitor unavailable; device changes go unnoticed");
        return;
    }
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        qWarning("HID: udev monitor cannot receive; device changes go unnoticed");
        return;
    }
    const int fd = udev_monitor_get_fd(monitor_);
    if (fd < 0) {
        qWarning("HID: udev monitor has no socket; device changes go unnoticed");
        return;
    }
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { drainMonitor(); });
}

void HidapiController::drainMonitor() {
    // The socket is non-blocking: take every pending event, then wait for the burst to end.
    while (udev_device* d = udev_monitor_receive_device(monitor_)) udev_device_unref(d);
    coalesce_.start();
}

void HidapiController::enumerate(const std::function<bool(HidDevice& dev, int idx)>& cb) {
    list_.clear();
    if (!InitHidapi()) return;
    hid_device_info* all = hid_enumerate(0, 0);
    // hidapi lists a device once per top-level usage; the list holds it once.
    std::set<std::string> seen;
    for (hid_device_info* i = all; i; i = i->next) {
        if (!i->path || !seen.insert(i->path).second) continue;
        Entry e;
        e.path = i->path;
        e.attributes = {i->vendor_id, i->product_id};
        const int access = ProbeAccess(e.path);
        if (access < 0) {  // not ours to open: skipped, but a board's owner is told why
            if (e.attributes.vendorId == kBoardVendorId &&
                e.attributes.productId == kBoardProductId)
                emit problem(
                    QStringLiteral("检测到设备但无法打开：%1（请检查访问权限或安装 udev 规则）")
                        .arg(QString::fromLocal8Bit(i->path)));
            continue;
        }
        const auto lengths = ReadLengths(e.path);
        if (!lengths) continue;
        e.readWrite = access == 1;
        e.caps = {lengths->input, lengths->output};
        e.numbered = lengths->numbered;
        list_.push_back(std::move(e));
    }
    hid_free_enumeration(all);

    // The callback sees each device through an object of the controller.
    VisitEntries(list_, cb);
}

std::unique_ptr<HidDevice> HidapiController::checkOutByIndex(int idx) {
    if (idx < 0 || size_t(idx) >= list_.size()) return nullptr;
    return CheckOutEntry(this, pool_, list_[size_t(idx)]);
}

}  // namespace padex::device
