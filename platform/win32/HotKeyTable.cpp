/*
 * Registers hot keys with Windows and turns their WM_HOTKEY messages back into virtual keys. keys_
 * mirrors what is registered for window_, so add() and remove() change both together, and
 * setWindow() and the destructor work from that map.
 */
#include "platform/win32/HotKeyTable.h"

#include <windows.h>

#include <string_view>

#include "base/Translate.h"

namespace padex::platform::win32 {

namespace {

std::string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (!text) return "error " + std::to_string(code);
    // The count includes the closing zero: three ASCII letters give n = 4 and a string of 3.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), n, nullptr, nullptr);
    LocalFree(text);
    while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' '))
        utf8.pop_back();
    return utf8;
}

}  // namespace

HotKeyTable::~HotKeyTable() {
    for (const auto& [id, key] : keys_) UnregisterHotKey(window_, id);
}

void HotKeyTable::setWindow(HWND window) {
    if (window == window_) return;
    // A copy, because remove() and add() change keys_ during the loops. The removal comes before
    // window_ changes, since a key is unregistered with the window it was registered for.
    const std::map<int, uint8_t> held = keys_;
    for (const auto& [id, key] : held) remove(id);
    window_ = window;
    for (const auto& [id, key] : held) add(id, key);
}

// The id's old key goes first, so after a refusal the id holds none.
bool HotKeyTable::add(int id, uint8_t virtualKey) {
    remove(id);
    if (!RegisterHotKey(window_, id, MOD_NOREPEAT, virtualKey)) {
        const DWORD e = GetLastError();
        problem_ = e == ERROR_HOTKEY_ALREADY_REGISTERED
                       ? Tr("HotKeyTable", "另一个程序已占用这个热键")
                       : Tr("HotKeyTable", "无法注册热键：") + SystemMessage(e);
        return false;
    }
    keys_[id] = virtualKey;
    problem_.clear();
    return true;
}

void HotKeyTable::remove(int id) {
    if (keys_.erase(id)) UnregisterHotKey(window_, id);
}

uint8_t HotKeyTable::keyOf(const MSG& message) const {
    if (message.message != WM_HOTKEY || message.hwnd != window_) return 0;
    const auto it = keys_.find(int(message.wParam));
    return it == keys_.end() ? 0 : it->second;
}

}  // namespace padex::platform::win32
