#include "platform/x11/X11Keys.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include "base/VirtualKeys.h"

namespace padex::platform::x11 {
namespace {

struct VirtualKeyName {
    uint8_t virtualKey;
    KeysymValue keysym;
};

// Specific keys first: the reverse lookup takes the first row of a keysym, so the left Shift
// reads as VK_LSHIFT, while VK_SHIFT still presses a Shift key.
constexpr VirtualKeyName kNamedKeys[] = {
    {vk::kCancel, XK_Cancel},
    {vk::kBack, XK_BackSpace},
    {vk::kTab, XK_Tab},
    {vk::kReturn, XK_Return},
    {vk::kPause, XK_Pause},
    {vk::kCapital, XK_Caps_Lock},
    {vk::kEscape, XK_Escape},
    {vk::kSpace, XK_space},
    {vk::kPrior, XK_Prior},
    {vk::kNext, XK_Next},
    {vk::kEnd, XK_End},
    {vk::kHome, XK_Home},
    {vk::kLeft, XK_Left},
    {vk::kUp, XK_Up},
    {vk::kRight, XK_Right},
    {vk::kDown, XK_Down},
    {vk::kSnapshot, XK_Print},
    {vk::kInsert, XK_Insert},
    {vk::kDelete, XK_Delete},
    {vk::kNumLock, XK_Num_Lock},
    {vk::kScroll, XK_Scroll_Lock},
    {vk::kLShift, XK_Shift_L},
    {vk::kRShift, XK_Shift_R},
    {vk::kLControl, XK_Control_L},
    {vk::kRControl, XK_Control_R},
    {vk::kLMenu, XK_Alt_L},
    {vk::kRMenu, XK_Alt_R},
    {vk::kShift, XK_Shift_L},
    {vk::kControl, XK_Control_L},
    {vk::kMenu, XK_Alt_L},
    {vk::kOem1, XK_semicolon},
    {vk::kOemPlus, XK_equal},
    {vk::kOemComma, XK_comma},
    {vk::kOemMinus, XK_minus},
    {vk::kOemPeriod, XK_period},
    {vk::kOem2, XK_slash},
    {vk::kOem3, XK_grave},
    {vk::kOem4, XK_bracketleft},
    {vk::kOem5, XK_backslash},
    {vk::kOem6, XK_bracketright},
    {vk::kOem7, XK_apostrophe},
    {vk::kOem102, XK_less},
};

}  // namespace

std::optional<KeysymValue> KeysymForVirtualKey(uint8_t key) {
    if (vk::IsDigit(key)) return XK_0 + (key - vk::k0);
    if (vk::IsLetter(key)) return XK_a + (key - vk::kA);
    if (key >= vk::kF1 && key <= vk::kF24) return XK_F1 + (key - vk::kF1);
    for (const auto& k : kNamedKeys)
        if (k.virtualKey == key) return k.keysym;
    return std::nullopt;
}

uint8_t VirtualKeyForKeysym(KeysymValue keysym) {
    if (keysym >= XK_0 && keysym <= XK_9) return vk::Digit(int(keysym - XK_0));
    if (keysym >= XK_a && keysym <= XK_z) return uint8_t(vk::kA + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z) return uint8_t(vk::kA + (keysym - XK_A));
    if (keysym >= XK_F1 && keysym <= XK_F24) return vk::F(int(keysym - XK_F1) + 1);
    for (const auto& k : kNamedKeys)
        if (k.keysym == keysym) return k.virtualKey;
    return 0;
}

std::optional<CharacterKey> KeyForCharacter(uint8_t c) {
    // Control characters as Windows types them: the few with a key of their own, line feed as
    // Ctrl+Enter, DEL as Ctrl+Backspace, the rest as Ctrl with the character 0x40 above
    // (Ctrl+@ for NUL, Ctrl+A for 0x01, ...), letters taken in lower case.
    switch (c) {
        case 0x03:
            return CharacterKey{XK_Cancel, 0};
        case 0x08:
            return CharacterKey{XK_BackSpace, 0};
        case 0x09:
            return CharacterKey{XK_Tab, 0};
        case 0x0A:
            return CharacterKey{XK_Return, vk::kCtrlBit};
        case 0x0D:
            return CharacterKey{XK_Return, 0};
        case 0x1B:
            return CharacterKey{XK_Escape, 0};
        case 0x7F:
            return CharacterKey{XK_BackSpace, vk::kCtrlBit};
        case 0x80:
            return CharacterKey{XK_EuroSign, 0};  // the one single-byte character above
        default:
            break;  // ASCII in code page 936
    }
    if (c < 0x20) {
        const unsigned companion = c + 0x40u;
        const bool letter = companion >= 'A' && companion <= 'Z';
        return CharacterKey{letter ? companion + ('a' - 'A') : companion, vk::kCtrlBit};
    }
    // Printable ASCII keysyms are the characters themselves; 0x81-0xFF only lead a
    // two-byte character and are no key on their own.
    if (c < 0x7F) return CharacterKey{c, 0};
    return std::nullopt;
}

int ShiftStateForModifiers(unsigned mask) {
    int state = 0;
    if (mask & ShiftMask) state |= vk::kShiftBit;
    if (mask & ControlMask) state |= vk::kCtrlBit;
    if (mask & Mod1Mask) state |= vk::kAltBit;
    if (mask & Mod5Mask) state |= vk::kCtrlBit | vk::kAltBit;  // the third level, AltGr on Windows
    if (mask & ~unsigned(ShiftMask | ControlMask | Mod1Mask | Mod5Mask)) return -1;
    return state;
}

}  // namespace padex::platform::x11
