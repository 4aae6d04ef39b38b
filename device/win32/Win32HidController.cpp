/*
 * Finds the board's HID interfaces, keeps a list of those that can be opened, and checks devices
 * out of that list. A notice marks its interface path and restarts a short timer; the timer starts
 * a scan on a detached thread, which lists the interfaces, probes each one and queues its result
 * back to the controller's thread. There the result replaces the list, and listeners are told if
 * something changed. One scan runs at a time, and a request made meanwhile leads to one more
 * afterwards. The scan thread touches the controller only under a shared lock that the destructor
 * also takes.
 */
#include "device/win32/Win32HidController.h"

// clang-format off
#include <windows.h>
#include <setupapi.h>
extern "C" {  // mingw-w64's HID headers declare C functions without saying so
#include <hidsdi.h>
#include <hidpi.h>
}
// clang-format on

#include <QCoreApplication>
#include <QString>
#include <mutex>
#include <thread>

#include "base/Diagnostics.h"
#include "device/HidapiDevice.h"
#include "device/Protocol.h"
#include "device/win32/BoardNotice.h"
#include "device/win32/Win32BoardLink.h"

namespace padex::device {

namespace {

constexpr GUID kHidInterfaceClass = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// The defaults describe an interface that could not be queried: not the board, not openable.
// ProbeInterface returns them unchanged when even its first open fails.
struct Probe {
    int access = -1;  // 1 read-write, 0 read-only, -1 cannot be opened at all
    bool board = false;
    HidCaps caps;
    bool numbered = false;
};

// Asks the system for the interface's identity and report lengths on a handle that may
// neither read nor write (every HID interface allows that, also the keyboard collections the
// system keeps for itself), then opens it as the reader and writer will.
Probe ProbeInterface(const std::wstring& path) {
    Probe probe;
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return probe;
    HIDD_ATTRIBUTES attributes{};
    // The system checks this size field, so it has to be set before the call.
    attributes.Size = sizeof(attributes);
    probe.board = HidD_GetAttributes(h, &attributes) && attributes.VendorID == kBoardVendorId &&
                  attributes.ProductID == kBoardProductId;
    PHIDP_PREPARSED_DATA data = nullptr;
    HIDP_CAPS caps{};
    // The order of the tests matters: the capabilities are read from the preparsed data, which is
    // fetched only for a matching vendor and product.
    if (probe.board && HidD_GetPreparsedData(h, &data) &&
        HidP_GetCaps(data, &caps) == HIDP_STATUS_SUCCESS) {
        probe.caps = {caps.InputReportByteLength, caps.OutputReportByteLength};
        // Report IDs show in the value and button capabilities of the input reports.
        std::vector<HIDP_VALUE_CAPS> values(caps.NumberInputValueCaps);
        // The count goes in as the array's capacity and comes back as the number filled in. With
        // no value capabilities the call is skipped, and the interface stays unnumbered unless a
        // button capability says otherwise.
        USHORT n = USHORT(values.size());
        if (n && HidP_GetValueCaps(HidP_Input, values.data(), &n, data) == HIDP_STATUS_SUCCESS)
            for (USHORT i = 0; i < n; ++i) probe.numbered |= values[i].ReportID != 0;
        std::vector<HIDP_BUTTON_CAPS> buttons(caps.NumberInputButtonCaps);
        n = USHORT(buttons.size());
        if (n && HidP_GetButtonCaps(HidP_Input, buttons.data(), &n, data) == HIDP_STATUS_SUCCESS)
            for (USHORT i = 0; i < n; ++i) probe.numbered |= buttons[i].ReportID != 0;
    } else {
        probe.board = false;  // no capabilities: nothing to talk to
    }
    // Freed on both branches, since the data may have been fetched even though reading the
    // capabilities failed.
    if (data) HidD_FreePreparsedData(data);
    CloseHandle(h);
    // The board's keyboard and mouse collections carry no command reports: left alone.
    if (!probe.board || probe.caps.outputReportByteLength < kMinOutputReportLength) return probe;
    // Read-write is tried first and ends the loop when it works, giving access 1. If only the
    // second try opens, access is 0; if both fail it stays -1, which ScanBoards lists as blocked.
    for (DWORD access : {DWORD(GENERIC_READ | GENERIC_WRITE), DWORD(GENERIC_READ)}) {
        h = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            probe.access = access & GENERIC_WRITE ? 1 : 0;
            CloseHandle(h);
            break;
        }
    }
    return probe;
}

// The present HID interfaces whose paths name the board, in the system's order.
std::vector<std::wstring> BoardInterfaces() {
    std::vector<std::wstring> paths;
    const HDEVINFO set = SetupDiGetClassDevsW(&kHidInterfaceClass, nullptr, nullptr,
                                              DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return paths;
    SP_DEVICE_INTERFACE_DATA iface{};
    iface.cbSize = sizeof(iface);
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &kHidInterfaceClass, i, &iface);
         ++i) {
        DWORD size = 0;
        // Called without a buffer just to learn the size, because the path at the end of the
        // structure varies in length. The failure it returns is expected, so only size is looked
        // at.
        SetupDiGetDeviceInterfaceDetailW(set, &iface, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
        std::vector<unsigned char> bytes(size);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(bytes.data());
        // This is the size of the fixed structure, not of the buffer; the system refuses the call
        // otherwise.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(set, &iface, detail, size, nullptr, nullptr))
            continue;
        std::wstring path(detail->DevicePath);
        if (NamesBoard(path)) paths.push_back(std::move(path));
    }
    SetupDiDestroyDeviceInfoList(set);
    return paths;
}

// The default for System::scan, run on the scan thread. It works on local data alone, so it needs
// no lock.
Win32HidController::Scan ScanBoards() {
    Win32HidController::Scan scan;
    for (const std::wstring& wide : BoardInterfaces()) {
        const Probe probe = ProbeInterface(wide);
        // Must come before the access test: ProbeInterface leaves access at -1 for the board's
        // keyboard and mouse collections too, and they would otherwise be reported as blocked.
        if (!probe.board || probe.caps.outputReportByteLength < kMinOutputReportLength) continue;
        const std::string path = QString::fromStdWString(wide).toStdString();
        if (probe.access < 0) {
            scan.blocked.push_back(path);
            continue;
        }
        HidapiEntry e;
        e.path = path;
        e.attributes = {kBoardVendorId, kBoardProductId};
        e.caps = probe.caps;
        e.readWrite = probe.access == 1;
        e.numbered = probe.numbered;
        scan.entries.push_back(std::move(e));
    }
    return scan;
}

// Order counts, and lists of different lengths are unequal. The same boards listed in another
// order therefore count as a change.
bool SameEntries(const std::vector<HidapiEntry>& a, const std::vector<HidapiEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.path == y.path && x.attributes.vendorId == y.attributes.vendorId &&
               x.attributes.productId == y.attributes.productId &&
               x.caps.inputReportByteLength == y.caps.inputReportByteLength &&
               x.caps.outputReportByteLength == y.caps.outputReportByteLength &&
               x.readWrite == y.readWrite && x.numbered == y.numbered;
    });
}

}  // namespace

// Whether the controller still takes a scan's result: a scan outliving it drops its result.
struct Win32HidController::Life {
    // Held by the scan thread from its test of alive until its result is queued, so the controller
    // cannot be destroyed between the two.
    std::mutex mutex;
    bool alive = true;
};

Win32HidController::Win32HidController(QObject* parent) : Win32HidController(System{}, parent) {}

Win32HidController::Win32HidController(System system, QObject* parent)
    : HidController(parent),
      system_(std::move(system)),
      pool_(std::make_shared<Pool>()),
      life_(std::make_shared<Life>()),
      gone_(std::make_shared<std::set<std::string>>()) {
    // Both defaults are filled in before any scan or checkout can use them; a part supplied by the
    // caller is kept.
    if (!system_.scan) system_.scan = ScanBoards;
    if (!system_.open) system_.open = OpenWin32Board;
    notifier_ = std::make_unique<DeviceNotifier>([this](const BoardNotice& n) { noticed(n); });
    if (!notifier_->registered())
        qCWarning(lcDevice,
                  "HID: device notifications unavailable (error %lu); boards plugged in later "
                  "go unnoticed",
                  GetLastError());
    coalesce_.setSingleShot(true);
    coalesce_.setInterval(kCoalesceMs);
    connect(&coalesce_, &QTimer::timeout, this, &Win32HidController::startScan);
    // The first scan starts with the event loop, when the window listens.
    QTimer::singleShot(0, this, &Win32HidController::startScan);
}

Win32HidController::~Win32HidController() {
    notifier_.reset();  // no notice comes in while the rest goes
    // Waits at most for a scan thread that is queuing its result, not for a whole scan. A result
    // already queued is dropped by Qt along with its receiver.
    std::lock_guard lock(life_->mutex);
    life_->alive = false;
}

quintptr Win32HidController::noticeWindow() const {
    return reinterpret_cast<quintptr>(notifier_->window());
}

void Win32HidController::noticed(const BoardNotice& notice) {
    // Folded here and again wherever a listed path is looked up, so both sides compare in the same
    // form.
    const std::string path = FoldedPath(notice.path);
    marked_.insert(path);
    if (notice.arrival)
        gone_->erase(path);
    else
        gone_->insert(path);
    // Starting a running timer begins its interval anew: notices at 0, 150 and 300 ms give one
    // scan, at 500 ms.
    coalesce_.start();
}

// A request during a scan only sets again_, however many come. The marks gathered meanwhile stay
// in marked_ for the following scan.
void Win32HidController::startScan() {
    if (scanning_) {
        again_ = true;
        return;
    }
    scanning_ = true;
    ++scans_;
    std::set<std::string> marked = std::move(marked_);
    // A moved-from set has unspecified contents, so it is emptied explicitly before new notices
    // are added.
    marked_.clear();
    // The thread gets its own copies of the scan function, the marks and the life_ pointer, so it
    // can outlast the controller; this is used only once alive has been confirmed.
    std::thread([this, life = life_, scan = system_.scan, marked = std::move(marked)]() mutable {
        Scan result;
        try {
            // A scan that throws a standard exception still delivers a result, an empty one, so
            // that scanned() runs and clears scanning_.
            result = scan();
        } catch (const std::exception& e) {
            qCWarning(lcDevice, "HID: listing the boards failed: %s", e.what());
        }
        std::lock_guard lock(life->mutex);
        if (!life->alive) return;
        QMetaObject::invokeMethod(
            this,
            [this, result = std::move(result), marked = std::move(marked)]() mutable {
                scanned(std::move(result), marked);
            },
            Qt::QueuedConnection);
    }).detach();
}

void Win32HidController::scanned(Scan scan, const std::set<std::string>& marked) {
    // Cleared first, or the startScan at the end would only set again_ once more.
    scanning_ = false;
    // A board that may not be opened is said when first seen so, not at every scan.
    std::set<std::string> blocked;
    for (const std::string& path : scan.blocked) {
        if (blocked.insert(path).second && !blocked_.count(path))
            problem(QCoreApplication::translate("Win32HidController",
                                                "检测到设备但无法打开：%1（是否有其他程序占用？）")
                        .arg(QString::fromStdString(path)));
    }
    // Replaced, not merged: an interface that could be opened for a while and is then blocked
    // again is reported anew.
    blocked_ = std::move(blocked);

    bool changed = first_ || !SameEntries(scan.entries, list_);
    // Catches a board unplugged and plugged back in before the scan. The entries are equal, but
    // its path is marked, so the change is still raised.
    for (const Entry& e : scan.entries) changed |= marked.count(FoldedPath(e.path)) > 0;
    first_ = false;
    // Stored before the signal, so a listener that enumerates from it sees the new list.
    list_ = std::move(scan.entries);
    if (changed) emit deviceChange();
    if (again_) {
        again_ = false;
        startScan();
    }
}

void Win32HidController::enumerate(const std::function<bool(HidDevice& dev, int idx)>& cb) {
    // Starts no scan: this is the result of the last finished one, and empty before the first.
    VisitEntries(list_, cb);
}

// The index refers to the list as it is now. One remembered from before a deviceChange may name
// another interface or be out of range, which gives null.
std::unique_ptr<HidDevice> Win32HidController::checkOutByIndex(int idx) {
    if (idx < 0 || size_t(idx) >= list_.size()) return nullptr;
    // A board is still there until the system has told its removal.
    const auto present = [gone = gone_](const Entry& e) {
        return !gone->count(FoldedPath(e.path));
    };
    return CheckOutEntry(this, pool_, list_[size_t(idx)], system_.open, unopened_, present);
}

}  // namespace padex::device
