#pragma once
// The system-wide hot keys of one window on Windows, without Qt: RegisterHotKey for the
// window's handle, so that WM_HOTKEY is a message to that window, which the modal loops of
// dialogs and message boxes dispatch as well (a thread message, with no window, they drop).
// Without a window the keys are the thread's. Win32HotKey puts it behind the HotKey seam.
#include <cstdint>
#include <map>
#include <string>

struct tagMSG;
struct HWND__;

namespace padex::platform::win32 {

class HotKeyTable {
public:
    HotKeyTable() = default;
    HotKeyTable(const HotKeyTable&) = delete;
    HotKeyTable& operator=(const HotKeyTable&) = delete;
    ~HotKeyTable();  // lets go of every key

    // The window the keys are registered for (nullptr: the calling thread). Keys held already
    // move to it.
    void setWindow(HWND__* window);

    // Must be called on the thread whose message queue is to receive the key. A key held by
    // another program is refused; problem() then says why (UTF-8).
    bool add(int id, uint8_t virtualKey);
    void remove(int id);
    const std::string& problem() const { return problem_; }

    // The key of a WM_HOTKEY message to this table's window for one of its ids, else 0.
    uint8_t keyOf(const tagMSG& message) const;

private:
    HWND__* window_ = nullptr;
    std::map<int, uint8_t> keys_;
    std::string problem_;
};

}  // namespace padex::platform::win32
