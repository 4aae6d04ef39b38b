#include "platform/win32/Win32Desktop.h"

#include <windows.h>

namespace padex::platform::win32 {

bool Win32Desktop::startProgram(const std::string& commandLine) {
    // The command line is code page 936 already, as the ANSI calls expect on this system.
    // CreateProcessA may write into the buffer, so it gets a copy.
    std::string buffer = commandLine;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

int16_t Win32Desktop::vkKeyScan(uint8_t character) {
    return int16_t(VkKeyScanA(static_cast<CHAR>(character)));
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
