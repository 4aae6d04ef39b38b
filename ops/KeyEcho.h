#pragma once
// The key echo of the parameter box: each character typed into it logs the names of the keys
// pressed in it since the character before. Keys are Windows virtual-key codes, as in every
// other log line; VirtualKeysOf reads them from a key event of the window system, the native
// fields through the platform's reading and Qt's key where those tell nothing.
#include <QString>
#include <bitset>
#include <cstdint>
#include <vector>

#include "platform/NativeKeys.h"

namespace padex::ops {

using platform::NativeKeys;

// The text of one virtual-key code (8 to 255) with Shift and Caps Lock as they are when the
// character arrives; empty for a code without a name.
QString VirtualKeyText(int code, bool shift, bool capsLock);

struct KeyStroke {
    int qtKey = 0;        // Qt::Key
    bool keypad = false;  // Qt::KeypadModifier
    NativeKeys native = NativeKeys::Xkb;
    uint32_t nativeVirtualKey = 0;  // Xkb: the keysym; Windows: the virtual key; 0: none
    uint32_t nativeScanCode = 0;    // Windows: the scan code with the extended-key bit 0x100
};

// The virtual keys a press sets, ascending, as Windows counts them: the left Shift sets the
// generic VK_SHIFT (16) and VK_LSHIFT (160). Empty for a key without a code.
std::vector<uint8_t> VirtualKeysOf(const KeyStroke& key);

// The keys pressed since the last character, each once: 256 flags, whatever is typed.
class KeyEcho {
public:
    void press(const std::vector<uint8_t>& keys);
    // The texts to log when a character arrives, in ascending code order (empty texts
    // included); forgets the keys.
    std::vector<QString> take(bool shift, bool capsLock);

private:
    std::bitset<256> pressed_;
};

}  // namespace padex::ops
