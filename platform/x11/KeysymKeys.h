#pragma once
// The keys of an XKB key event's native fields: the keysym of the key pressed and the XKB
// modifier bits (X servers and Wayland compositors alike). Plain data, no X headers: built on
// every system, since the window's tests hand such events on the offscreen platform there too.
#include <cstdint>
#include <vector>

namespace padex::platform::x11 {

// The virtual keys a press of the keysym's key sets, ascending, as Windows counts them: the
// sides of the modifiers, the keypad and the named keys from the keysym, a printable ASCII
// keysym (shifted or not) as the key of a US keyboard that types it. Empty for 0 and for a
// symbol of another layout.
std::vector<uint8_t> VirtualKeysOfKeysym(uint32_t keysym);

// XKB's Lock modifier in a key event's modifier bits.
bool CapsLockOn(uint32_t modifierBits);

}  // namespace padex::platform::x11
