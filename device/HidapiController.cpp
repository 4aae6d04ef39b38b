#include "device/HidapiController.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <libudev.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <algorithm>
#include <optional>

#include "base/Diagnostics.h"
#include "base/Translate.h"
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
        qCWarning(lcDevice, "HID %s: report descriptor unreadable: %s", path.c_str(),
                  qUtf8Printable(file.errorString()));
        return std::nullopt;
    }
    const QByteArray bytes = file.read(kMaxDescriptor);
    auto lengths = ParseReportDescriptor(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                         size_t(bytes.size()));
    if (!lengths) qCWarning(lcDevice, "HID %s: report descriptor malformed", path.c_str());
    return lengths;
}

// 1: read-write, 0: read-only, -1: cannot be opened at all. Asked of the permissions: an
// open would wake every HID device of the system at every refresh.
int AccessOf(const std::string& path) {
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0) return 1;
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0) return 0;
    return -1;
}

std::vector<HidapiController::Node> HidNodes() {
    std::vector<HidapiController::Node> nodes;
    if (!InitHidapi()) return nodes;
    hid_device_info* all = hid_enumerate(0, 0);
    // hidapi lists a device once per top-level usage; the list holds it once.
    std::set<std::string> seen;
    for (hid_device_info* i = all; i; i = i->next)
        if (i->path && seen.insert(i->path).second)
            nodes.push_back({i->path, {i->vendor_id, i->product_id}});
    hid_free_enumeration(all);
    return nodes;
}

// /dev/hidrawN -> the USB device in sysfs that holds it: .../1-2 above its interface
// .../1-2/1-2:1.0 and the HID device .../0003:5131:2019.0005. A node outside that shape
// stands for itself.
std::string PhysicalDeviceOf(const std::string& path) {
    const QString node = QString::fromStdString(path).section(QLatin1Char('/'), -1);
    const QString hid =
        QFileInfo(QStringLiteral("/sys/class/hidraw/%1/device").arg(node)).canonicalFilePath();
    const QString usb = hid.section(QLatin1Char('/'), 0, -3);
    return usb.isEmpty() ? path : usb.toStdString();
}

// /dev/hidrawN -> .../0003:5131:2019.0005: the kernel numbers every HID device it adds, so a
// board plugged in again (even into the same node) is another one.
std::string HidInstanceOf(const std::string& path) {
    const QString node = QString::fromStdString(path).section(QLatin1Char('/'), -1);
    return QFileInfo(QStringLiteral("/sys/class/hidraw/%1/device").arg(node))
        .canonicalFilePath()
        .toStdString();
}

bool UdevDaemonRuns() {
    udev* u = udev_new();
    if (!u) return false;
    udev_queue* q = udev_queue_new(u);
    const bool active = q && udev_queue_get_udev_is_active(q);
    if (q) udev_queue_unref(q);
    udev_unref(u);
    return active;
}

}  // namespace

HidapiController::HidapiController(QObject* parent) : HidapiController(System{}, parent) {}

HidapiController::HidapiController(System system, QObject* parent)
    : HidController(parent), system_(std::move(system)), pool_(std::make_shared<Pool>()) {
    if (!system_.nodes) system_.nodes = HidNodes;
    if (!system_.access) system_.access = AccessOf;
    if (!system_.lengths) system_.lengths = ReadLengths;
    if (!system_.deviceOf) system_.deviceOf = PhysicalDeviceOf;
    if (!system_.instanceOf) system_.instanceOf = HidInstanceOf;
    if (!system_.udevRuns) system_.udevRuns = UdevDaemonRuns;
    if (!system_.open) system_.open = OpenHidapi;
    InitHidapi();
    coalesce_.setSingleShot(true);
    coalesce_.setInterval(kCoalesceMs);
    connect(&coalesce_, &QTimer::timeout, this, &HidController::deviceChange);
    startMonitor();
    // The first enumeration runs as soon as the event loop does, when the window listens.
    QTimer::singleShot(0, this, [this] {
        if (!startNote_.isEmpty()) problem(startNote_);
        emit deviceChange();
    });
}

HidapiController::~HidapiController() {
    delete notifier_;
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
}

void HidapiController::startMonitor() {
    udev_ = udev_new();
    if (!udev_) {
        qCWarning(lcDevice, "HID: udev_new failed; device changes go unnoticed");
        return;
    }
    // udev's own events come once its rules have given the node its access; without the
    // daemon none ever come, and the kernel's events are all there is.
    const bool daemon = system_.udevRuns();
    monitor_ = udev_monitor_new_from_netlink(udev_, daemon ? "udev" : "kernel");
    if (!monitor_) {
        qCWarning(lcDevice, "HID: udev monitor unavailable; device changes go unnoticed");
        return;
    }
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        qCWarning(lcDevice, "HID: udev monitor cannot receive; device changes go unnoticed");
        return;
    }
    const int fd = udev_monitor_get_fd(monitor_);
    if (fd < 0) {
        qCWarning(lcDevice, "HID: udev monitor has no socket; device changes go unnoticed");
        return;
    }
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { drainMonitor(); });
    if (!daemon)
        startNote_ = QString::fromUtf8(
            Tr("HidapiController", "未运行 udev 服务：改为直接接收内核的设备事件"));
}

void HidapiController::drainMonitor() {
    // The socket is non-blocking: take every pending event, then wait for the burst to end.
    while (udev_device* d = udev_monitor_receive_device(monitor_)) udev_device_unref(d);
    coalesce_.start();
}

void HidapiController::enumerate(const std::function<bool(HidDevice& dev, int idx)>& cb) {
    list_.clear();
    std::vector<std::pair<std::string, std::string>> blocked;  // device, node
    for (HidapiController::Node& n : system_.nodes()) {
        Entry e;
        e.path = std::move(n.path);
        e.attributes = n.attributes;
        const int access = system_.access(e.path);
        if (access < 0) {  // not ours to open: skipped, but a board's owner is told why
            if (e.attributes.vendorId == kBoardVendorId &&
                e.attributes.productId == kBoardProductId)
                blocked.emplace_back(system_.deviceOf(e.path), e.path);
            continue;
        }
        const auto lengths = system_.lengths(e.path);
        if (!lengths) continue;
        e.readWrite = access == 1;
        e.caps = {lengths->input, lengths->output};
        e.numbered = lengths->numbered;
        e.instance = system_.instanceOf(e.path);
        list_.push_back(std::move(e));
    }
    noteBlockedBoards(blocked);

    VisitEntries(list_, cb);
}

// One line for each board that may not be opened, naming all its nodes, when it is first
// seen so; it is named again only after it has been accessible or gone in between.
void HidapiController::noteBlockedBoards(
    const std::vector<std::pair<std::string, std::string>>& blocked) {
    std::vector<std::pair<std::string, QStringList>> nodes;  // in the order of the list
    for (const auto& [device, path] : blocked) {
        auto it = std::find_if(nodes.begin(), nodes.end(),
                               [&device = device](const auto& n) { return n.first == device; });
        if (it == nodes.end()) it = nodes.insert(nodes.end(), {device, {}});
        it->second << QString::fromStdString(path);
    }
    std::set<std::string> now;
    for (const auto& [device, paths] : nodes) {
        now.insert(device);
        if (blocked_.count(device)) continue;
        problem(
            QCoreApplication::translate(
                "HidapiController", "检测到设备但无法打开：%1（请检查访问权限或安装 udev 规则）")
                .arg(paths.join(QStringLiteral(", "))));
    }
    blocked_ = std::move(now);
}

std::unique_ptr<HidDevice> HidapiController::checkOutByIndex(int idx) {
    if (idx < 0 || size_t(idx) >= list_.size()) return nullptr;
    // A board is still there while its node leads to the device that was listed.
    const auto present = [instanceOf = system_.instanceOf](const Entry& e) {
        return e.instance.empty() || instanceOf(e.path) == e.instance;
    };
    return CheckOutEntry(this, pool_, list_[size_t(idx)], system_.open, unopened_, present);
}

}  // namespace padex::device
