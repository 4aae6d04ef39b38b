#include "platform/win32/Win32HotKey.h"

#include <windows.h>

#include <QCoreApplication>
#include <string_view>

#include "base/Language.h"

namespace padex::platform::win32 {

namespace {

std::string Text(std::string_view chinese, std::string_view english) {
    return std::string(kLanguage == LanguageVariant::English ? english : chinese);
}

std::string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (!text) return "error " + std::to_string(code);
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), n, nullptr, nullptr);
    LocalFree(text);
    while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' '))
        utf8.pop_back();
    return utf8;
}

}  // namespace

Win32HotKey::Win32HotKey(QObject* parent) : HotKey(parent) {
    if (auto* app = QCoreApplication::instance()) app->installNativeEventFilter(this);
}

Win32HotKey::~Win32HotKey() {
    while (!keys_.empty()) unregisterKey(keys_.begin()->first);
    if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool Win32HotKey::registerKey(int id, uint8_t virtualKey) {
    unregisterKey(id);
    if (!RegisterHotKey(nullptr, id, MOD_NOREPEAT, virtualKey)) {
        const DWORD e = GetLastError();
        problem_ = e == ERROR_HOTKEY_ALREADY_REGISTERED
                       ? Text("另一个程序已占用这个热键", "Another program holds this hot key")
                       : Text("无法注册热键：", "Cannot register the hot key: ") + SystemMessage(e);
        return false;
    }
    keys_[id] = virtualKey;
    problem_.clear();
    return true;
}

void Win32HotKey::unregisterKey(int id) {
    if (keys_.erase(id)) UnregisterHotKey(nullptr, id);
}

uint8_t Win32HotKey::keyOf(const void* message) const {
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message != WM_HOTKEY || msg->hwnd) return 0;
    const auto it = keys_.find(int(msg->wParam));
    return it == keys_.end() ? 0 : it->second;
}

bool Win32HotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // A thread message has no window: the event dispatcher takes it from the queue and shows
    // it as a generic message.
    if (eventType != "windows_generic_MSG" && eventType != "windows_dispatcher_MSG") return false;
    const uint8_t key = keyOf(message);
    if (!key) return false;
    emit pressed(int(static_cast<const MSG*>(message)->wParam), key);
    return true;
}

}  // namespace padex::platform::win32
