#include "platform/win32/Win32Desktop.h"

#include <windows.h>

#include <string>

#include "base/Translate.h"
#include "base/VirtualKeys.h"
#include "base/win32/Cp936.h"

namespace padex::platform::win32 {

namespace {

// mouse_event reports nothing: what it queues counts as performed.
Outcome Sent() { return Performed(); }

}  // namespace

Outcome Win32Desktop::startProgram(const std::string& commandLine) {
    // The command line is GBK whatever the system's ANSI code page is, so it is decoded
    // here and started through the wide call; CreateProcessA would read it as cp1252 on a
    // Western system. No application name: an unquoted path with blanks is resolved by
    // CreateProcess itself. It may write into the buffer, so the buffer is ours.
    std::wstring buffer = padex::win32::Cp936ToWide(commandLine);
    if (buffer.empty()) return NotPerformed(Tr("Win32Desktop", "命令行为空"));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        const DWORD error = GetLastError();
        return NotPerformed(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                                ? Tr("Win32Desktop", "找不到程序")
                                : Tr("Win32Desktop", "程序无法启动，错误 ") +
                                      std::to_string(error));
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return Performed();
}

int16_t Win32Desktop::vkKeyScan(uint8_t character) {
    // The byte is GBK text: a byte below 0x80 is itself, 0x80 is the euro sign, and any other
    // byte alone is half a character, which no key types.
    const std::wstring text =
        padex::win32::Cp936ToWide(std::string_view(reinterpret_cast<const char*>(&character), 1));
    if (text.size() != 1 || text[0] == L'\xFFFD') return -1;
    // The layout of the program the keys go to; a worker thread's own is the system default.
    const HWND focus = GetForegroundWindow();
    const HKL layout = GetKeyboardLayout(focus ? GetWindowThreadProcessId(focus, nullptr) : 0);
    return int16_t(VkKeyScanExW(text[0], layout));
}

KeyEvent KeyEventFor(uint8_t virtualKey, bool up) {
    KeyEvent e;
    e.virtualKey = virtualKey;
    // The extended keys' scan codes carry the 0xE0 prefix in the high byte.
    const UINT scan = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC_EX);
    e.scanCode = uint16_t(scan & 0xFF);
    bool extended = (scan & 0xFF00) == 0xE000;
    switch (virtualKey) {  // the layout may not say so for these
        case vk::kPrior:
        case vk::kNext:
        case vk::kEnd:
        case vk::kHome:
        case vk::kLeft:
        case vk::kUp:
        case vk::kRight:
        case vk::kDown:
        case vk::kInsert:
        case vk::kDelete:
        case vk::kNumLock:
        case vk::kRControl:
        case vk::kRMenu:
        case vk::kLWin:
        case vk::kRWin:
        case vk::kApps:
        case vk::kDivide:
        case vk::kSnapshot:
            extended = true;
            break;
        default:
            break;
    }
    if (extended) e.flags |= KEYEVENTF_EXTENDEDKEY;
    if (up) e.flags |= KEYEVENTF_KEYUP;
    return e;
}

namespace {

// SendInput says whether the system took the event: a window of higher integrity in front
// (an administrator's program) refuses it.
Outcome SendKey(uint8_t virtualKey, bool up) {
    const KeyEvent e = KeyEventFor(virtualKey, up);
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = e.virtualKey;
    input.ki.wScan = e.scanCode;
    input.ki.dwFlags = e.flags;
    if (SendInput(1, &input, sizeof input) == 1) return Performed();
    return NotPerformed(Tr("Win32Desktop", "系统拒绝了按键（错误 ") +
                        std::to_string(GetLastError()) + ")");
}

}  // namespace

Outcome Win32Desktop::keyDown(uint8_t virtualKey) { return SendKey(virtualKey, false); }
Outcome Win32Desktop::keyUp(uint8_t virtualKey) { return SendKey(virtualKey, true); }
Outcome Win32Desktop::setCursorPos(int x, int y) {
    if (SetCursorPos(x, y)) return Performed();
    return NotPerformed(Tr("Win32Desktop", "光标无法移到 ") + std::to_string(x) + "," +
                        std::to_string(y));
}
Outcome Win32Desktop::leftButtonDown() {
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    return Sent();
}
Outcome Win32Desktop::leftButtonUp() {
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    return Sent();
}
bool Win32Desktop::cursorPos(int& x, int& y) {
    POINT p{};
    if (!GetCursorPos(&p)) return false;
    x = p.x;
    y = p.y;
    return true;
}

bool Win32Desktop::keyIsDown(uint8_t virtualKey) {
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

}  // namespace padex::platform::win32
