#pragma once
// The keys of a Windows key event's native fields. Plain data, no Windows headers: built on
// every system, since the window's tests hand such events on the offscreen platform too.
#include <cstdint>
#include <vector>

namespace padex::platform::win32 {

// The virtual keys a press of virtualKey sets, ascending: the generic Shift, Ctrl and Alt
// with their side, told by the scan code (the right Shift's 0x36, the extended-key bit 0x100
// of the right Ctrl and Alt). Empty for no key (0, or 255 and above).
std::vector<uint8_t> VirtualKeysOfWindowsKey(uint32_t virtualKey, uint32_t scanCode);

// The CapsLock bit of the native modifiers Qt's Windows key mapper hands.
bool CapsLockOn(uint32_t nativeModifiers);

}  // namespace padex::platform::win32
