#include "device/win32/Win32HidController.h"

// clang-format off
#include <windows.h>
#include <dbt.h>
extern "C" {  // mingw-w64's HID headers declare C functions without saying so
#include <hidsdi.h>
#include <hidpi.h>
}
// clang-format on
#include <hidapi/hidapi.h>

#include <QCoreApplication>
#include <QtDebug>
#include <mutex>

#include "device/Protocol.h"
#include "device/ReaderThread.h"

namespace padex::device {

namespace {

constexpr int kReadTimeoutMs = 50;        // how soon a reader notices a stop
constexpr size_t kMaxInputReport = 4096;  // more than any HID report Windows hands over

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

// hidapi's paths are the interface paths of the device, ASCII.
std::wstring WidePath(const std::string& path) { return std::wstring(path.begin(), path.end()); }

struct Probe {
    int access = -1;  // 1 read-write, 0 read-only, -1 cannot be opened at all
    HidCaps caps;
    bool numbered = false;
};

// Opens the device as the reader and writer will, and asks the system for its report
// lengths. A device that another program holds exclusively, or that the system keeps for
// itself (keyboards, mice), fails here and is left out.
Probe ProbeDevice(const std::string& path) {
    Probe probe;
    const std::wstring wide = WidePath(path);
    HANDLE h = INVALID_HANDLE_VALUE;
    for (DWORD access : {DWORD(GENERIC_READ | GENERIC_WRITE), DWORD(GENERIC_READ)}) {
        h = CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            probe.access = access & GENERIC_WRITE ? 1 : 0;
            break;
        }
    }
    if (h == INVALID_HANDLE_VALUE) return probe;
    PHIDP_PREPARSED_DATA data = nullptr;
    HIDP_CAPS caps{};
    if (HidD_GetPreparsedData(h, &data) && HidP_GetCaps(data, &caps) == HIDP_STATUS_SUCCESS) {
        probe.caps = {caps.InputReportByteLength, caps.OutputReportByteLength};
        // Report IDs show in the value and button capabilities of the input reports.
        std::vector<HIDP_VALUE_CAPS> values(caps.NumberInputValueCaps);
        USHORT n = USHORT(values.size());
        if (n && HidP_GetValueCaps(HidP_Input, values.data(), &n, data) == HIDP_STATUS_SUCCESS)
            for (USHORT i = 0; i < n; ++i) probe.numbered |= values[i].ReportID != 0;
        std::vector<HIDP_BUTTON_CAPS> buttons(caps.NumberInputButtonCaps);
        n = USHORT(buttons.size());
        if (n && HidP_GetButtonCaps(HidP_Input, buttons.data(), &n, data) == HIDP_STATUS_SUCCESS)
            for (USHORT i = 0; i < n; ++i) probe.numbered |= buttons[i].ReportID != 0;
    } else {
        probe.access = -1;  // no capabilities: nothing to talk to
    }
    if (data) HidD_FreePreparsedData(data);
    CloseHandle(h);
    return probe;
}

class InfoDevice : public HidDevice {
public:
    explicit InfoDevice(const Win32HidController::Entry& e) : e_(e) {}
    HidAttributes attributes() const override { return e_.attributes; }
    HidCaps caps() const override { return e_.caps; }
    bool hasReadWriteAccess() const override { return e_.readWrite; }
    std::string name() const override { return e_.path; }
    void setDataEvent(HidDataEvent) override {}
    int writeFile(const uint8_t*, int) override { return 0; }

private:
    Win32HidController::Entry e_;
};

class Win32HidDevice : public HidDevice {
public:
    Win32HidDevice(QObject* context, std::shared_ptr<Win32HidController::Pool> pool,
                   Win32HidController::Entry entry, hid_device* handle)
        : context_(context), pool_(std::move(pool)), e_(std::move(entry)), handle_(handle) {
        pool_->checkedOut.insert(e_.path);
    }
    ~Win32HidDevice() override {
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
        // A handle of its own for the reader: hidapi is not thread-safe on one handle.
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
                // Reports go on with the report ID first; hidapi leaves out the 0 of a device
                // that numbers none.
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
        reader_.reset();
        if (readHandle_) hid_close(readHandle_);
        readHandle_ = nullptr;
    }

    QObject* context_;
    std::shared_ptr<Win32HidController::Pool> pool_;
    Win32HidController::Entry e_;
    hid_device* handle_;
    hid_device* readHandle_ = nullptr;
    std::unique_ptr<ReaderThread> reader_;
};

}  // namespace

Win32HidController::Win32HidController(QObject* parent)
    : HidController(parent), pool_(std::make_shared<Pool>()) {
    InitHidapi();
    coalesce_.setSingleShot(true);
    coalesce_.setInterval(kCoalesceMs);
    connect(&coalesce_, &QTimer::timeout, this, &HidController::deviceChange);
    if (QCoreApplication::instance()) QCoreApplication::instance()->installNativeEventFilter(this);
    QTimer::singleShot(0, this, [this] { emit deviceChange(); });
}

Win32HidController::~Win32HidController() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool Win32HidController::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "windows_generic_MSG") return false;
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_DEVICECHANGE &&
        (msg->wParam == DBT_DEVNODES_CHANGED || msg->wParam == DBT_DEVICEARRIVAL ||
         msg->wParam == DBT_DEVICEREMOVECOMPLETE))
        coalesce_.start();
    return false;  // the window sees it as well
}

void Win32HidController::enumerate(const std::function<bool(HidDevice& dev, int idx)>& cb) {
    list_.clear();
    if (!InitHidapi()) return;
    hid_device_info* all = hid_enumerate(0, 0);
    std::set<std::string> seen;
    for (hid_device_info* i = all; i; i = i->next) {
        if (!i->path || !seen.insert(i->path).second) continue;
        Entry e;
        e.path = i->path;
        e.attributes = {i->vendor_id, i->product_id};
        const Probe probe = ProbeDevice(e.path);
        if (probe.access < 0) {
            if (e.attributes.vendorId == kBoardVendorId &&
                e.attributes.productId == kBoardProductId)
                emit problem(QStringLiteral("检测到设备但无法打开：%1（是否有其他程序占用？）")
                                 .arg(QString::fromLatin1(i->path)));
            continue;
        }
        e.readWrite = probe.access == 1;
        e.caps = probe.caps;
        e.numbered = probe.numbered;
        list_.push_back(std::move(e));
    }
    hid_free_enumeration(all);

    std::vector<std::unique_ptr<InfoDevice>> infos;
    for (const Entry& e : list_) infos.push_back(std::make_unique<InfoDevice>(e));
    for (size_t i = 0; i < infos.size(); ++i)
        if (!cb(*infos[i], int(i))) break;
}

std::unique_ptr<HidDevice> Win32HidController::checkOutByIndex(int idx) {
    if (idx < 0 || size_t(idx) >= list_.size()) return nullptr;
    const Entry& e = list_[size_t(idx)];
    if (pool_->checkedOut.count(e.path)) return nullptr;
    hid_device* handle = nullptr;
    if (e.readWrite) {
        handle = hid_open_path(e.path.c_str());
        if (!handle) {
            qWarning("HID %s: hid_open_path failed", e.path.c_str());
            return nullptr;
        }
    }
    return std::make_unique<Win32HidDevice>(this, pool_, e, handle);
}

}  // namespace padex::device
