/*
 * Turns the system's device-change messages into callbacks about one board. DeviceNotifier makes a
 * message-only window and registers it for HID interfaces; its Procedure hands WM_DEVICECHANGE to
 * BoardNoticeOf, which checks the event, the structure and the path before onNotice_ is called.
 * The window's user data leads the static Procedure back to its object.
 */
#include "device/win32/BoardNotice.h"

#include <algorithm>
#include <cwctype>

namespace padex::device {

namespace {

// The HID class's interfaces: {4D1E55B2-F16F-11CF-88CB-001111000030}.
constexpr GUID kHidInterfaceClass = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

constexpr wchar_t kWindowClass[] = L"padex-config device notices";

// Only A to Z change, whatever the locale: 'P' (0x50) becomes 0x50 - 0x41 + 0x61 = 0x70, 'p'.
char FoldAscii(unsigned c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

}  // namespace

bool NamesBoard(std::wstring_view path) {
    constexpr std::wstring_view kBoard = L"vid_5131&pid_2019";
    // Only the path's characters are lowered, so kBoard itself must stay in lower case or nothing
    // would match.
    const auto it = std::search(path.begin(), path.end(), kBoard.begin(), kBoard.end(),
                                [](wchar_t a, wchar_t b) { return std::towlower(a) == b; });
    return it != path.end();
}

std::string FoldedPath(std::wstring_view path) {
    std::string folded;
    folded.reserve(path.size());
    // Interface paths are ASCII; anything else cannot match a listed path and stays apart.
    for (wchar_t c : path) folded.push_back(c < 0x80 ? FoldAscii(unsigned(c)) : '?');
    return folded;
}

std::string FoldedPath(std::string_view path) {
    std::string folded;
    folded.reserve(path.size());
    // Bytes from 0x80 up pass unchanged, while the wide overload writes '?' for such characters:
    // the two are sure to agree only on ASCII paths.
    for (char c : path) folded.push_back(FoldAscii(static_cast<unsigned char>(c)));
    return folded;
}

std::optional<BoardNotice> BoardNoticeOf(WPARAM wParam, LPARAM lParam) {
    // The event is checked before lParam is read, since other events need not carry a structure
    // there.
    if (wParam != DBT_DEVICEARRIVAL && wParam != DBT_DEVICEREMOVECOMPLETE) return std::nullopt;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    // Type and size are checked through the common header first; only then may the longer
    // interface structure be read.
    if (!header || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
        header->dbch_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_W))
        return std::nullopt;
    const auto* iface = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
    // The name fills the rest of the structure, NUL-terminated within dbch_size.
    const size_t room = (header->dbch_size - offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)) /
                        sizeof(wchar_t);
    // With dbch_size 228 and the name at offset 28, room is (228 - 28) / 2 = 100 characters;
    // wcsnlen stops there if it meets no NUL.
    const std::wstring_view name(iface->dbcc_name, wcsnlen(iface->dbcc_name, room));
    if (!NamesBoard(name)) return std::nullopt;
    return BoardNotice{wParam == DBT_DEVICEARRIVAL, std::wstring(name)};
}

DeviceNotifier::DeviceNotifier(OnNotice onNotice) : onNotice_(std::move(onNotice)) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = Procedure;
    wc.hInstance = instance;
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);  // fails harmlessly when a notifier registered it before
    window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                              nullptr);
    if (!window_) return;
    // Set before the registration, so the first notice finds its object. Messages sent while the
    // window is being created find null here and call nothing.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kHidInterfaceClass;
    notify_ = RegisterDeviceNotificationW(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

DeviceNotifier::~DeviceNotifier() {
    // Notices end first, then the pointer is cleared, because DestroyWindow still sends messages
    // through Procedure. This must run on the thread that made the window: no other can destroy
    // it.
    if (notify_) UnregisterDeviceNotification(notify_);
    if (window_) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

LRESULT CALLBACK DeviceNotifier::Procedure(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    if (message == WM_DEVICECHANGE) {
        auto* self = reinterpret_cast<DeviceNotifier*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && self->onNotice_) {
            if (const auto notice = BoardNoticeOf(wParam, lParam)) {
                try {
                    self->onNotice_(*notice);
                } catch (...) {  // nothing may unwind through the system's call
                }
            }
        }
        return TRUE;  // nothing here refuses a change
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace padex::device
