#include "platform/win32/Win32Desktop.h"

#include <windows.h>

#include "base/win32/Cp936.h"

namespace padex::platform::win32 {

bool Win32Desktop::startProgram(const std::string& commandLine) {
    // The command line is GBK whatever the system's ANSI code page is, so it is decoded
    // here and started through the wide call; CreateProcessA would read it as cp1252 on a
    // Western system. No application name: an unquoted path with blanks is resolved by
    // CreateProcess itself. It may write into the buffer, so the buffer is ours.
    std::wstring buffer = padex::win32::Cp936ToWide(commandLine);
    if (buffer.empty()) return false;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

int16_t Win32Desktop::vkKeyScan(uint8_t character) {
    // The byte is GBK text: a byte below 0x80 is itself, 0x80 is the euro sign, and any other
    // byte alone is half a character, which no key types.
    const std::wstring text =
        padex::win32::Cp936ToWide(std::string_view(reinterpret_cast<const char*>(&character), 1));
    if (text.size() != 1 || text[0] == L'\xFFFD') return -1;
    return int16_t(VkKeyScanW(text[0]));
}

void Win32Desktop::keyDown(uint8_t virtualKey) { keybd_event(virtualKey, 0, 0, 0); }
void Win32Desktop::keyUp(uint8_t virtualKey) { keybd_event(virtualKey, 0, KEYEVENTF_KEYUP, 0); }
void Win32Desktop::setCursorPos(int x, int y) { SetCursorPos(x, y); }
void Win32Desktop::leftButtonDown() { mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0); }
void Win32Desktop::leftButtonUp() { mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0); }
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
