#pragma once
// The system-wide hot keys of one thread on Windows, without Qt: RegisterHotKey with no
// window, so that WM_HOTKEY arrives as a thread message, and the lookup of such a message.
// Win32HotKey puts it behind the HotKey seam.
#include <cstdint>
#include <map>
#include <string>

struct tagMSG;

namespace padex::platform::win32 {

class HotKeyTable {
public:
    HotKeyTable() = default;
    HotKeyTable(const HotKeyTable&) = delete;
    HotKeyTable& operator=(const HotKeyTable&) = delete;
    ~HotKeyTable();  // lets go of every key

    // Must be called on the thread whose message queue is to receive the key. A key held by
    // another program is refused; problem() then says why (UTF-8).
    bool add(int id, uint8_t virtualKey);
    void remove(int id);
    const std::string& problem() const { return problem_; }

    // The key of a WM_HOTKEY thread message for one of this table's ids, else 0.
    uint8_t keyOf(const tagMSG& message) const;

private:
    std::map<int, uint8_t> keys_;
    std::string problem_;
};

}  // namespace padex::platform::win32
