/*
 * Turns the numbers of a native key event into the virtual keys it sets and the CapsLock state,
 * with plain functions that keep nothing between calls.
 */
#include "platform/win32/WindowsKeys.h"

#include <algorithm>

#include "base/VirtualKeys.h"

namespace padex::platform::win32 {
namespace {

constexpr uint32_t kExtendedKey = 0x100;
constexpr uint32_t kRightShiftScanCode = 0x36;
// The same value as kExtendedKey, but a bit of another field: the modifiers, not the scan code.
constexpr uint32_t kCapsLockModifier = 0x100;

std::vector<uint8_t> Sorted(std::vector<uint8_t> keys) {
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace

std::vector<uint8_t> VirtualKeysOfWindowsKey(uint32_t virtualKey, uint32_t scanCode) {
    // Keeps the cast below from cutting a larger value down to a real key: 0x141 would become
    // 0x41.
    if (virtualKey == 0 || virtualKey >= 255) return {};
    const bool extended = scanCode & kExtendedKey;
    switch (virtualKey) {
        case vk::kShift:
            return Sorted(
                {vk::kShift, (scanCode & 0xff) == kRightShiftScanCode ? vk::kRShift : vk::kLShift});
        case vk::kControl:
            return Sorted({vk::kControl, extended ? vk::kRControl : vk::kLControl});
        case vk::kMenu:
            return Sorted({vk::kMenu, extended ? vk::kRMenu : vk::kLMenu});
        default:
            return {uint8_t(virtualKey)};
    }
}

bool CapsLockOn(uint32_t nativeModifiers) { return nativeModifiers & kCapsLockModifier; }

}  // namespace padex::platform::win32
