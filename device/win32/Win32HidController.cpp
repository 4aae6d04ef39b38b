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

#include "device/HidapiDevice.h"
#include "device/Protocol.h"

namespace padex::device {

namespace {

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
    std::set<std::string> blocked;
    hid_device_info* all = hid_enumerate(0, 0);
    std::set<std::string> seen;
    for (hid_device_info* i = all; i; i = i->next) {
        if (!i->path || !seen.insert(i->path).second) continue;
        Entry e;
        e.path = i->path;
        e.attributes = {i->vendor_id, i->product_id};
        const Probe probe = ProbeDevice(e.path);
        if (probe.access < 0) {
            // Said when first seen so, not at every device change.
            if (e.attributes.vendorId == kBoardVendorId &&
                e.attributes.productId == kBoardProductId && blocked.insert(e.path).second &&
                !blocked_.count(e.path))
                problem(
                    QCoreApplication::translate("Win32HidController",
                                                "检测到设备但无法打开：%1（是否有其他程序占用？）")
                        .arg(QString::fromLatin1(i->path)));
            continue;
        }
        e.readWrite = probe.access == 1;
        e.caps = probe.caps;
        e.numbered = probe.numbered;
        list_.push_back(std::move(e));
    }
    hid_free_enumeration(all);
    blocked_ = std::move(blocked);

    VisitEntries(list_, cb);
}

std::unique_ptr<HidDevice> Win32HidController::checkOutByIndex(int idx) {
    if (idx < 0 || size_t(idx) >= list_.size()) return nullptr;
    return CheckOutEntry(this, pool_, list_[size_t(idx)], OpenHidapi, unopened_);
}

}  // namespace padex::device
