/*
 * Sends each question about a key event to the Windows or the X11 reader, according to the kind
 * NativeKeysOf derives from the platform name.
 */
#include "platform/NativeKeys.h"

#include "platform/win32/WindowsKeys.h"
#include "platform/x11/KeysymKeys.h"

namespace padex::platform {

NativeKeys NativeKeysOf(std::string_view qtPlatformName) {
    // Only the exact name "windows" selects Windows; every other name, even an empty one, gives
    // Xkb.
    return qtPlatformName == "windows" ? NativeKeys::Windows : NativeKeys::Xkb;
}

std::vector<uint8_t> VirtualKeysOfNativeKey(NativeKeys native, uint32_t nativeVirtualKey,
                                            uint32_t nativeScanCode) {
    if (native == NativeKeys::Windows)
        return win32::VirtualKeysOfWindowsKey(nativeVirtualKey, nativeScanCode);
    // The scan code plays no part here.
    return x11::VirtualKeysOfKeysym(nativeVirtualKey);
}

bool CapsLockOn(uint32_t nativeModifiers, NativeKeys native) {
    return native == NativeKeys::Windows ? win32::CapsLockOn(nativeModifiers)
                                         : x11::CapsLockOn(nativeModifiers);
}

}  // namespace padex::platform
