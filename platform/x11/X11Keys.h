#pragma once
// The translation tables between Windows virtual-key codes, characters and X keysyms. Plain
// data: the keyboard map itself is read by X11Desktop. Keysyms are Xlib's KeySym values.
#include <cstdint>
#include <optional>

namespace padex::platform::x11 {

using KeysymValue = unsigned long;

// The keysym a virtual key stands for (letters as lower case, VK_SHIFT as the left Shift);
// nullopt for a virtual key this backend has no key for.
std::optional<KeysymValue> KeysymForVirtualKey(uint8_t virtualKey);

// The virtual key of a key whose unshifted keysym is this one; 0 when none.
uint8_t VirtualKeyForKeysym(KeysymValue keysym);

// What a character byte (code page 936) is typed with: a keysym, and shift state bits that come
// on top of the key's own (a control character is its companion key with Ctrl).
struct CharacterKey {
    KeysymValue keysym;
    int extraShiftState;
};
std::optional<CharacterKey> KeyForCharacter(uint8_t character);

// Windows shift state (1 Shift, 2 Ctrl, 4 Alt; AltGr is Ctrl+Alt) of an X modifier mask;
// -1 when the mask needs a modifier Windows has no share of (Caps Lock, Num Lock, Super).
int ShiftStateForModifiers(unsigned modifierMask);

}  // namespace padex::platform::x11
