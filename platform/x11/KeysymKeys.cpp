#include "platform/x11/KeysymKeys.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/VirtualKeys.h"

namespace padex::platform::x11 {
namespace {

constexpr uint32_t kLockMask = 0x2;  // XKB's Lock, Caps Lock's modifier

// Keysym values of <X11/keysym.h>, which the Windows build has not got.
constexpr uint32_t kKpMultiply = 0xffaa, kKpDivide = 0xffaf, kKp0 = 0xffb0, kKp9 = 0xffb9,
                   kF1 = 0xffbe, kF24 = 0xffd5;
constexpr uint32_t kHome = 0xff50, kEnd = 0xff57, kKpHome = 0xff95, kKpEnd = 0xff9c;

// The modifiers: the generic key with its side.
constexpr std::pair<uint32_t, std::array<uint8_t, 4>> kModifiers[] = {
    {0xffe1, {vk::kShift, vk::kLShift}},      // Shift_L
    {0xffe2, {vk::kShift, vk::kRShift}},      // Shift_R
    {0xffe3, {vk::kControl, vk::kLControl}},  // Control_L
    {0xffe4, {vk::kControl, vk::kRControl}},  // Control_R
    {0xffe9, {vk::kMenu, vk::kLMenu}},        // Alt_L
    {0xffe7, {vk::kMenu, vk::kLMenu}},        // Meta_L: Alt with Shift held
    {0xffea, {vk::kMenu, vk::kRMenu}},        // Alt_R
    {0xffe8, {vk::kMenu, vk::kRMenu}},        // Meta_R
    // ISO_Level3_Shift (AltGr): Ctrl and the right Alt, as Windows has it.
    {0xfe03, {vk::kControl, vk::kMenu, vk::kLControl, vk::kRMenu}},
};

// The named keys of one virtual key each.
constexpr std::pair<uint32_t, uint8_t> kSingleKeys[] = {
    {0xffeb, vk::kLWin},      // Super_L
    {0xffec, vk::kRWin},      // Super_R
    {0xff67, vk::kApps},      // Menu
    {0xffe5, vk::kCapital},   // Caps_Lock
    {0xff7f, vk::kNumLock},   // Num_Lock
    {0xff14, vk::kScroll},    // Scroll_Lock
    {0xff13, vk::kPause},     // Pause
    {0xff61, vk::kSnapshot},  // Print
    {0xff62, vk::kExecute},   // Execute
    {0xff60, vk::kSelect},    // Select
    {0xff63, vk::kInsert},    // Insert
    {0xff9e, vk::kInsert},    // KP_Insert
    {0xffff, vk::kDelete},    // Delete
    {0xff9f, vk::kDelete},    // KP_Delete
    {0xff08, vk::kBack},      // BackSpace
    {0xff09, vk::kTab},       // Tab
    {0xfe20, vk::kTab},       // ISO_Left_Tab (Shift+Tab)
    {0xff0b, vk::kClear},     // Clear
    {0xff58, vk::kClear},     // Begin
    {0xff9d, vk::kClear},     // KP_Begin
    {0xff0d, vk::kReturn},    // Return
    {0xff8d, vk::kReturn},    // KP_Enter
    {0xff1b, vk::kEscape},    // Escape
    {0xff80, vk::kSpace},     // KP_Space
};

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
    for (const auto& [sym, keys] : kModifiers)
        if (sym == keysym) {
            std::vector<uint8_t> out(keys.begin(), keys.end());
            out.erase(std::remove(out.begin(), out.end(), 0), out.end());
            std::sort(out.begin(), out.end());
            return out;
        }
    for (const auto& [sym, key] : kSingleKeys)
        if (sym == keysym) return {key};
    return {};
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
