#include "platform/win32/Win32Desktop.h"

#include <windows.h>

#include <string>

#include "base/Language.h"
#include "base/win32/Cp936.h"

namespace padex::platform::win32 {

namespace {

// keybd_event and mouse_event report nothing: what they queue counts as performed.
Outcome Sent() { return Performed(); }

}  // namespace

Outcome Win32Desktop::startProgram(const std::string& commandLine) {
    // The command line is GBK whatever the system's ANSI code page is, so it is decoded
    // here and started through the wide call; CreateProcessA would read it as cp1252 on a
    // Western system. No application name: an unquoted path with blanks is resolved by
    // CreateProcess itself. It may write into the buffer, so the buffer is ours.
    std::wstring buffer = padex::win32::Cp936ToWide(commandLine);
    if (buffer.empty()) return NotPerformed(Text("命令行为空", "the command line is empty"));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        const DWORD error = GetLastError();
        return NotPerformed(
            error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                ? Text("找不到程序", "program not found")
                : Text("程序无法启动，错误 ", "the program would not start, error ") +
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
    return int16_t(VkKeyScanW(text[0]));
}

Outcome Win32Desktop::keyDown(uint8_t virtualKey) {
    keybd_event(virtualKey, 0, 0, 0);
    return Sent();
}
Outcome Win32Desktop::keyUp(uint8_t virtualKey) {
    keybd_event(virtualKey, 0, KEYEVENTF_KEYUP, 0);
    return Sent();
}
Outcome Win32Desktop::setCursorPos(int x, int y) {
    if (SetCursorPos(x, y)) return Performed();
    return NotPerformed(Text("光标无法移到 ", "the cursor cannot be moved to ") +
                        std::to_string(x) + "," + std::to_string(y));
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
