#include "platform/x11/KeysymKeys.h"

#include <algorithm>
#include <initializer_list>

#include "base/VirtualKeys.h"

namespace padex::platform::x11 {
namespace {

// The keysym values of <X11/keysym.h>, which the Windows build has not got.
constexpr uint32_t kLockMask = 0x2;
constexpr uint32_t kKpSpace = 0xff80, kKpEnter = 0xff8d, kKpMultiply = 0xffaa, kKpDivide = 0xffaf,
                   kKp0 = 0xffb0, kKp9 = 0xffb9, kF1 = 0xffbe, kF24 = 0xffd5;
constexpr uint32_t kHome = 0xff50, kEnd = 0xff57, kKpHome = 0xff95, kKpEnd = 0xff9c;

std::vector<uint8_t> Keys(std::initializer_list<uint8_t> keys) {
    std::vector<uint8_t> out(keys);
    std::sort(out.begin(), out.end());
    return out;
}

// Keysyms whose key the character table cannot tell: sides of modifiers, the keypad, the
// named keys. Empty when the keysym is not one of them.
std::vector<uint8_t> NamedKeysOf(uint32_t keysym) {
    if (keysym >= kKp0 && keysym <= kKp9) return {vk::Numpad(int(keysym - kKp0))};
    // KP_Multiply KP_Add KP_Separator KP_Subtract KP_Decimal KP_Divide: in the same order.
    if (keysym >= kKpMultiply && keysym <= kKpDivide)
        return {uint8_t(vk::kMultiply + (keysym - kKpMultiply))};
    if (keysym >= kF1 && keysym <= kF24) return {vk::F(int(keysym - kF1) + 1)};
    // Home Left Up Right Down Prior Next End, and the same on the keypad without Num Lock.
    static constexpr uint8_t kNav[] = {vk::kHome, vk::kLeft,  vk::kUp,   vk::kRight,
                                       vk::kDown, vk::kPrior, vk::kNext, vk::kEnd};
    if (keysym >= kHome && keysym <= kEnd) return {kNav[keysym - kHome]};
    if (keysym >= kKpHome && keysym <= kKpEnd) return {kNav[keysym - kKpHome]};
    switch (keysym) {
        case 0xffe1:  // Shift_L
            return Keys({vk::kShift, vk::kLShift});
        case 0xffe2:  // Shift_R
            return Keys({vk::kShift, vk::kRShift});
        case 0xffe3:  // Control_L
            return Keys({vk::kControl, vk::kLControl});
        case 0xffe4:  // Control_R
            return Keys({vk::kControl, vk::kRControl});
        case 0xffe9:  // Alt_L
        case 0xffe7:  // Meta_L: Alt with Shift held
            return Keys({vk::kMenu, vk::kLMenu});
        case 0xffea:  // Alt_R
        case 0xffe8:  // Meta_R
            return Keys({vk::kMenu, vk::kRMenu});
        case 0xfe03:  // ISO_Level3_Shift (AltGr): Ctrl and the right Alt, as Windows has it
            return Keys({vk::kControl, vk::kMenu, vk::kLControl, vk::kRMenu});
        case 0xffeb:  // Super_L
            return {vk::kLWin};
        case 0xffec:  // Super_R
            return {vk::kRWin};
        case 0xff67:  // Menu
            return {vk::kApps};
        case 0xffe5:  // Caps_Lock
            return {vk::kCapital};
        case 0xff7f:  // Num_Lock
            return {vk::kNumLock};
        case 0xff14:  // Scroll_Lock
            return {vk::kScroll};
        case 0xff13:  // Pause
            return {vk::kPause};
        case 0xff61:  // Print
            return {vk::kSnapshot};
        case 0xff62:  // Execute
            return {vk::kExecute};
        case 0xff60:  // Select
            return {vk::kSelect};
        case 0xff63:  // Insert
        case 0xff9e:  // KP_Insert
            return {vk::kInsert};
        case 0xffff:  // Delete
        case 0xff9f:  // KP_Delete
            return {vk::kDelete};
        case 0xff08:  // BackSpace
            return {vk::kBack};
        case 0xff09:  // Tab
        case 0xfe20:  // ISO_Left_Tab (Shift+Tab)
            return {vk::kTab};
        case 0xff0b:  // Clear
        case 0xff58:  // Begin
        case 0xff9d:  // KP_Begin
            return {vk::kClear};
        case 0xff0d:  // Return
        case kKpEnter:
            return {vk::kReturn};
        case 0xff1b:  // Escape
            return {vk::kEscape};
        case kKpSpace:
            return {vk::kSpace};
        default:
            return {};
    }
}

}  // namespace

std::vector<uint8_t> VirtualKeysOfKeysym(uint32_t keysym) {
    if (keysym == 0) return {};
    if (std::vector<uint8_t> keys = NamedKeysOf(keysym); !keys.empty()) return keys;
    // Printable ASCII keysyms are the characters themselves.
    if (keysym < 0x80)
        if (const uint8_t key = vk::UsKeyOfCharacter(keysym)) return {key};
    return {};
}

bool CapsLockOn(uint32_t modifierBits) { return modifierBits & kLockMask; }

}  // namespace padex::platform::x11
