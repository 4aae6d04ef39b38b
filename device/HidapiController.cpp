#include "device/HidapiController.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <libudev.h>
#include <unistd.h>
#include <QFile>
#include <QSocketNotifier>
#include <QtDebug>
#include <algorithm>
#include <mutex>
#include <optional>

#include "base/Language.h"
#include "device/Protocol.h"
#include "device/ReaderThread.h"
#include "device/ReportDescriptor.h"

namespace padex::device {

namespace {

constexpr int kReadTimeoutMs = 50;        // how soon a reader notices a stop
constexpr size_t kMaxInputReport = 4096;  // hidraw's largest report

bool InitHidapi() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        ok = hid_init() == 0;
        if (!ok) qWarning("HID: hid_init failed");
    });
    return ok;
}

QString HidError(hid_device* handle) {
    const wchar_t* e = hid_error(handle);
    return e ? QString::fromWCharArray(e) : QStringLiteral("unknown error");
}

// /dev/hidrawN -> its report descriptor in sysfs, which needs no access to the device.
std::optional<ReportLengths> ReadLengths(const std::string& path) {
    const QString node = QString::fromStdString(path).section(QLatin1Char('/'), -1);
    QFile file(QStringLiteral("/sys/class/hidraw/%1/device/report_descriptor").arg(node));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("HID %s: report descriptor unreadable: %s", path.c_str(),
                 qUtf8Printable(file.errorString()));
        return std::nullopt;
    }
    const QByteArray bytes = file.read(kMaxInputReport);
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

// What the enumeration callback sees of a device; owned by the controller.
class InfoDevice : public HidDevice {
public:
    explicit InfoDevice(const HidapiController::Entry& e) : e_(e) {}
    HidAttributes attributes() const override { return e_.attributes; }
    HidCaps caps() const override { return e_.caps; }
    bool hasReadWriteAccess() const override { return e_.readWrite; }
    std::string name() const override { return e_.path; }
    void setDataEvent(HidDataEvent) override {}
    int writeFile(const uint8_t*, int) override { return 0; }

private:
    HidapiController::Entry e_;
};

class HidapiDevice : public HidDevice {
public:
    HidapiDevice(QObject* context, std::shared_ptr<HidapiController::Pool> pool,
                 HidapiController::Entry entry, hid_device* handle)
        : context_(context), pool_(std::move(pool)), e_(std::move(entry)), handle_(handle) {
        pool_->checkedOut.insert(e_.path);
    }
    ~HidapiDevice() override {
        stopReader();
        if (handle_) hid_close(handle_);
        pool_->checkedOut.erase(e_.path);
    }

    HidAttributes attributes() const override { return e_.attributes; }
    HidCaps caps() const override { return e_.caps; }
    bool hasReadWriteAccess() const override { return e_.readWrite; }
    std::string name() const override { return e_.path; }

    void setDataEvent(HidDataEvent event) override {
        stopReader();
        if (!event || !handle_) return;
        // hidapi is not thread-safe on one handle: the reader gets a handle of its own
        // (hidraw gives every open file all input reports); the GUI thread writes on the other.
        hid_device* handle = hid_open_path(e_.path.c_str());
        if (!handle) {
            qWarning("HID %s: hid_open_path for reading failed; no replies", e_.path.c_str());
            return;
        }
        readHandle_ = handle;
        const bool numbered = e_.numbered;
        const std::string path = e_.path;
        reader_ = std::make_unique<ReaderThread>(
            context_, *this, std::move(event), [handle, numbered, path](std::vector<uint8_t>& buf) {
                // Reports go on with the report ID first, 0 for a device that numbers none
                // (hidraw leaves that byte out).
                buf.resize(kMaxInputReport + 1);
                uint8_t* into = numbered ? buf.data() : buf.data() + 1;
                const int n = hid_read_timeout(handle, into, kMaxInputReport, kReadTimeoutMs);
                if (n < 0) {
                    qWarning("HID %s: hid_read_timeout failed: %s", path.c_str(),
                             qUtf8Printable(HidError(handle)));
                    return -1;
                }
                if (n == 0) return 0;
                if (numbered) return n;
                buf[0] = 0;
                return n + 1;
            });
    }

    int writeFile(const uint8_t* data, int length) override {
        if (!handle_ || !data || length <= 0) return 0;
        const int n = hid_write(handle_, data, size_t(length));
        if (n < 0) {
            qWarning("HID %s: hid_write failed: %s", e_.path.c_str(),
                     qUtf8Printable(HidError(handle_)));
            return 0;
        }
        return n;
    }

private:
    void stopReader() {
        reader_.reset();  // joined before its handle goes
        if (readHandle_) hid_close(readHandle_);
        readHandle_ = nullptr;
    }

    QObject* context_;
    std::shared_ptr<HidapiController::Pool> pool_;
    HidapiController::Entry e_;
    hid_device* handle_;  // null for a device opened read-only: it neither reads nor writes
    hid_device* readHandle_ = nullptr;
    std::unique_ptr<ReaderThread> reader_;
};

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
                emit problem((kLanguage == LanguageVariant::English
                                  ? QStringLiteral("Board found but it cannot be opened: %1 "
                                                   "(check the access rights or install the "
                                                   "udev rule)")
                                  : QStringLiteral("检测到设备但无法打开：%1（请检查访问权限或"
                                                   "安装 udev 规则）"))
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
    std::vector<std::unique_ptr<InfoDevice>> infos;
    for (const Entry& e : list_) infos.push_back(std::make_unique<InfoDevice>(e));
    for (size_t i = 0; i < infos.size(); ++i)
        if (!cb(*infos[i], int(i))) break;
}

std::unique_ptr<HidDevice> HidapiController::checkOutByIndex(int idx) {
    if (idx < 0 || size_t(idx) >= list_.size()) return nullptr;
    const Entry& e = list_[idx];
    if (pool_->checkedOut.count(e.path)) return nullptr;
    hid_device* handle = nullptr;
    if (e.readWrite) {
        handle = hid_open_path(e.path.c_str());
        if (!handle) {
            qWarning("HID %s: hid_open_path failed", e.path.c_str());
            return nullptr;
        }
    }
    return std::make_unique<HidapiDevice>(this, pool_, e, handle);
}

}  // namespace padex::device
