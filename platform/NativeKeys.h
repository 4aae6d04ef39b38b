#pragma once
// What a key event says of its key in the window system's own fields: X keysyms and XKB
// modifier bits (xcb, Wayland and the platforms built on XKB), or Windows virtual keys and
// scan codes. Each backend folder reads its own kind; this picks the reading.
#include <cstdint>
#include <string_view>
#include <vector>

namespace padex::platform {

enum class NativeKeys { Xkb, Windows };

// The kind a Qt platform plugin ("windows", "xcb", "wayland", "offscreen", ...) hands.
NativeKeys NativeKeysOf(std::string_view qtPlatformName);

// The virtual keys a press sets, ascending, as Windows counts them: the left Shift sets the
// generic VK_SHIFT and VK_LSHIFT. nativeVirtualKey is the keysym (Xkb) or the virtual key
// (Windows), nativeScanCode the Windows scan code with the extended-key bit 0x100. Empty where
// the fields name no key this reads (none given, a symbol of another layout).
std::vector<uint8_t> VirtualKeysOfNativeKey(NativeKeys native, uint32_t nativeVirtualKey,
                                            uint32_t nativeScanCode);

// Caps Lock's lock state from a key event's native modifiers.
bool CapsLockOn(uint32_t nativeModifiers, NativeKeys native);

}  // namespace padex::platform
