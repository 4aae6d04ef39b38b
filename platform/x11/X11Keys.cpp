#include "platform/x11/X11Keys.h"

#include <X11/X.h>
#include <X11/keysym.h>


namespace padex::platform::x11 {
namespace {

struct VirtualKeyName {
    uint8_t virtualKey;
    KeysymValue keysym;
};

// Specific keys first: the reverse lookup takes the first row of a keysym, so the left Shift
// reads as VK_LSHIFT, while VK_SHIFT still presses a Shift key.
constexpr VirtualKeyName kNamedKeys[] = {
    {0x03, XK_Cancel},      {0x08, XK_BackSpace},   {0x09, XK_Tab},       {0x0D, XK_Return},
    {0x13, XK_Pause},       {0x14, XK_Caps_Lock},   {0x1B, XK_Escape},    {0x20, XK_space},
    {0x21, XK_Prior},       {0x22, XK_Next},        {0x23, XK_End},       {0x24, XK_Home},
    {0x25, XK_Left},        {0x26, XK_Up},          {0x27, XK_Right},     {0x28, XK_Down},
    {0x2C, XK_Print},       {0x2D, XK_Insert},      {0x2E, XK_Delete},    {0x90, XK_Num_Lock},
    {0x91, XK_Scroll_Lock}, {0xA0, XK_Shift_L},     {0xA1, XK_Shift_R},   {0xA2, XK_Control_L},
    {0xA3, XK_Control_R},   {0xA4, XK_Alt_L},       {0xA5, XK_Alt_R},     {0x10, XK_Shift_L},
    {0x11, XK_Control_L},   {0x12, XK_Alt_L},       {0xBA, XK_semicolon}, {0xBB, XK_equal},
    {0xBC, XK_comma},       {0xBD, XK_minus},       {0xBE, XK_period},    {0xBF, XK_slash},
    {0xC0, XK_grave},       {0xDB, XK_bracketleft}, {0xDC, XK_backslash}, {0xDD, XK_bracketright},
    {0xDE, XK_apostrophe},  {0xE2, XK_less},
};

constexpr int kShift = 1;
constexpr int kCtrl = 2;
constexpr int kAlt = 4;

}  // namespace

std::optional<KeysymValue> KeysymForVirtualKey(uint8_t vk) {
    if (vk >= 0x30 && vk <= 0x39) return XK_0 + (vk - 0x30);
    if (vk >= 0x41 && vk <= 0x5A) return XK_a + (vk - 0x41);
    if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);
    for (const auto& k : kNamedKeys)
        if (k.virtualKey == vk) return k.keysym;
    return std::nullopt;
}

uint8_t VirtualKeyForKeysym(KeysymValue keysym) {
    if (keysym >= XK_0 && keysym <= XK_9) return uint8_t(0x30 + (keysym - XK_0));
    if (keysym >= XK_a && keysym <= XK_z) return uint8_t(0x41 + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z) return uint8_t(0x41 + (keysym - XK_A));
    if (keysym >= XK_F1 && keysym <= XK_F24) return uint8_t(0x70 + (keysym - XK_F1));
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
            return CharacterKey{XK_Return, kCtrl};
        case 0x0D:
            return CharacterKey{XK_Return, 0};
        case 0x1B:
            return CharacterKey{XK_Escape, 0};
        case 0x7F:
            return CharacterKey{XK_BackSpace, kCtrl};
        case 0x80:
            return CharacterKey{XK_EuroSign, 0};  // the one single-byte character above
        default:
            break;  // ASCII in code page 936
    }
    if (c < 0x20) {
        const unsigned companion = c + 0x40u;
        const bool letter = companion >= 'A' && companion <= 'Z';
        return CharacterKey{letter ? companion + ('a' - 'A') : companion, kCtrl};
    }
    // Printable ASCII keysyms are the characters themselves; 0x81-0xFF only lead a
    // two-byte character and are no key on their own.
    if (c < 0x7F) return CharacterKey{c, 0};
    return std::nullopt;
}

int ShiftStateForModifiers(unsigned mask) {
    int state = 0;
    if (mask & ShiftMask) state |= kShift;
    if (mask & ControlMask) state |= kCtrl;
    if (mask & Mod1Mask) state |= kAlt;
    if (mask & Mod5Mask) state |= kCtrl | kAlt;  // the third level, AltGr on Windows
    if (mask & ~unsigned(ShiftMask | ControlMask | Mod1Mask | Mod5Mask)) return -1;
    return state;
}

}  // namespace padex::platform::x11
