#pragma once
// Which key each Windows virtual key presses on a layout, and which key types a character:
// worked out alike from the X server's map and from a Wayland compositor's, on the keys of the
// active group. Plain data in, plain data out.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/x11/X11Keys.h"

namespace padex::platform::x11 {

// One key of the active group: its keycode (X and xkbcommon number keys alike: evdev + 8) and
// what each of its levels types, with the Windows shift state that reaches the level (-1 where
// it takes a modifier Windows has no share of, such as Caps Lock alone).
struct KeyLevels {
    unsigned keycode = 0;
    struct Level {
        KeysymValue keysym;
        int shiftState;
    };
    std::vector<Level> levels;  // level 0 first; empty for a key without symbols
};

struct VirtualKeyLayout {
    std::array<unsigned, 256> keycodeOf{};  // the key a virtual key presses; 0 for none
    std::vector<uint8_t> virtualKeyOf;      // by index of the keys given; 0 for none
};

// The keys as Windows would name them on this layout:
//  - the digit row is VK_0 to VK_9, whatever it types unshifted;
//  - a letter is the key that types it unshifted, else the key at its US place;
//  - the named keys (Enter, F1, arrows, ...) by what they type;
//  - the OEM keys (VK_OEM_MINUS, ...) of a layout Windows has a table of its own for (de, ch,
//    se, fr, gb, ru, jp; told by what some keys type) are named as there, by place; on other
//    layouts an OEM key is the key that types its character unshifted ("+" for VK_OEM_PLUS,
//    else the US one), else the key at its US place, and keys of the typing block left over
//    that type something take the OEM codes left over;
//  - VK_SHIFT, VK_CONTROL and VK_MENU press the left one of their kind.
// Each key gets one virtual key and each virtual key one key (lowest keycode first), so the
// key a character is found on is the key its virtual key presses.
VirtualKeyLayout AssignVirtualKeys(const std::vector<KeyLevels>& keys);

// What Windows' character-to-key lookup answers on this layout: the key and level that type
// the character with the fewest modifiers (lowest keycode first), virtual key in the low byte,
// shift state in the high byte; -1 where no key types it.
int16_t VkKeyScanOn(const std::vector<KeyLevels>& keys, const VirtualKeyLayout& layout,
                    uint8_t character);
// The same for the key and level that type a keysym (any character the map may hold).
int16_t VkKeyScanOfKeysym(const std::vector<KeyLevels>& keys, const VirtualKeyLayout& layout,
                          KeysymValue keysym);

}  // namespace padex::platform::x11
