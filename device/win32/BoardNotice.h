#pragma once
// Which device-change messages concern the board, and the window that receives them. The
// system announces every arrival and removal of a HID interface to a window registered for
// the HID class; only those whose interface path names the board's vendor and product
// (VID_5131&PID_2019) matter here. Other devices, and the device-node churn of
// DBT_DEVNODES_CHANGED, leave the board alone. No Qt: the Windows core tests build it alone.
// clang-format off
#include <windows.h>
#include <dbt.h>
// clang-format on
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace padex::device {

// The interface path names the board: "VID_5131&PID_2019", in any case.
bool NamesBoard(std::wstring_view path);
// The same path, in lower case (ASCII), for comparing paths the system spells differently.
std::string FoldedPath(std::wstring_view path);
std::string FoldedPath(std::string_view path);

struct BoardNotice {
    bool arrival = false;  // else a removal
    std::wstring path;     // the HID interface that came or went
};

// The board's arrival or removal told by a WM_DEVICECHANGE's wParam and lParam; nothing for
// any other message.
std::optional<BoardNotice> BoardNoticeOf(WPARAM wParam, LPARAM lParam);

// A message-only window, registered for the arrivals and removals of the HID class's
// interfaces, that calls onNotice for the board's, on the thread that made it. The system
// sends those messages, so that thread's message loop (Qt's event loop) delivers them.
class DeviceNotifier {
public:
    using OnNotice = std::function<void(const BoardNotice&)>;
    explicit DeviceNotifier(OnNotice onNotice);
    DeviceNotifier(const DeviceNotifier&) = delete;
    DeviceNotifier& operator=(const DeviceNotifier&) = delete;
    ~DeviceNotifier();

    HWND window() const { return window_; }
    // The system took the registration: arrivals and removals will come.
    bool registered() const { return notify_ != nullptr; }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    OnNotice onNotice_;
    HWND window_ = nullptr;
    HDEVNOTIFY notify_ = nullptr;
};

}  // namespace padex::device
