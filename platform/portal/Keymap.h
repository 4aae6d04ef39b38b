#pragma once
// Virtual keys and characters on a Wayland desktop: the compositor's keyboard map compiled with
// xkbcommon answers which key types a character and which key a virtual key names, the same
// way the X11 backend reads the X server's map. Keys come out as evdev codes, the codes the
// remote-desktop portal takes.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/KeyLayout.h"

struct xkb_context;
struct xkb_keymap;

namespace padex::platform::portal {

class Keymap {
public:
    // A map in the text form compositors hand their clients; null when it does not compile.
    static std::unique_ptr<Keymap> FromText(const std::string& text);
    // The map of an XKB layout name ("us", "de", ...), for when the compositor's is not to
    // be had; null when the layout is unknown.
    static std::unique_ptr<Keymap> FromLayout(const std::string& layout,
                                              const std::string& variant = {});
    ~Keymap();
    Keymap(const Keymap&) = delete;
    Keymap& operator=(const Keymap&) = delete;

    // The layouts (XKB groups) the map holds, and the one keys are looked up in (the first
    // until told; an index beyond the map's wraps round, as the compositor reads it).
    unsigned layoutCount() const;
    void setActiveLayout(unsigned index);

    // The key that types the character in the active layout: virtual key in the low byte,
    // Windows shift state in the high byte; -1 when no key types it.
    int16_t vkKeyScan(uint8_t character) const;

    // The evdev code of the key a virtual key names; nullopt when the keyboard has none.
    std::optional<int> evdevCode(uint8_t virtualKey) const;

    // A key the map knows and gives no symbol in any layout (KEY_UNKNOWN where it is one):
    // pressed, it reaches no application and no input method. nullopt when there is none.
    std::optional<int> silentKey() const;

private:
    Keymap(xkb_context* context, xkb_keymap* keymap);
    void rebuild();

    xkb_context* context_;
    xkb_keymap* keymap_;
    unsigned layout_ = 0;
    std::vector<x11::KeyLevels> keys_;  // of the active layout
    x11::VirtualKeyLayout virtualKeys_;
};

// evdev codes of the keys and buttons the backend presses on its own.
inline constexpr int kEvdevLeftButton = 0x110;  // BTN_LEFT

}  // namespace padex::platform::portal
