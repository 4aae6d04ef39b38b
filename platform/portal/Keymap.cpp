/*
 * Turns an xkbcommon keymap into lookup tables for one active layout. Both factories compile a map
 * and hand it to the constructor, which builds a per-key list of symbols and shift states and from
 * that the virtual key assignment. Character and virtual key lookups read these tables, so a
 * change of layout has to rebuild them; the search for a silent key asks the keymap itself and
 * does not depend on the layout. Keycodes inside are XKB ones and become evdev codes on the way
 * out.
 */
#include "platform/portal/Keymap.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <bit>

#include "platform/x11/X11Keys.h"

namespace padex::platform::portal {
namespace {

// xkbcommon keycodes are evdev codes plus 8, as on an X server.
constexpr uint32_t kEvdevOffset = 8;

// The core X modifier bits in the order of their names, the form X11Keys reads.
constexpr std::array<const char*, 8> kCoreModifiers{XKB_MOD_NAME_SHIFT, XKB_MOD_NAME_CAPS,
                                                    XKB_MOD_NAME_CTRL,  XKB_MOD_NAME_ALT,
                                                    XKB_MOD_NAME_NUM,   "Mod3",
                                                    XKB_MOD_NAME_LOGO,  "Mod5"};

// Translates a mask in the keymap's own modifier numbering to fixed bits, where bit n stands for
// entry n of the table above. Each modifier found is removed from the mask, so whatever remains is
// one the table does not name. Shift with Mod5 gives 1 | 128 = 0x81.
unsigned CoreMask(xkb_keymap* keymap, xkb_mod_mask_t mask) {
    unsigned core = 0;
    for (size_t bit = 0; bit < kCoreModifiers.size(); ++bit) {
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, kCoreModifiers[bit]);
        if (index == XKB_MOD_INVALID) continue;
        if (mask & (xkb_mod_mask_t(1) << index)) {
            core |= 1u << bit;
            mask &= ~(xkb_mod_mask_t(1) << index);
        }
    }
    return mask ? ~0u : core;  // a modifier outside the core ones: no Windows share
}

}  // namespace

// Takes over the caller's reference to both objects; the destructor releases them.
Keymap::Keymap(xkb_context* context, xkb_keymap* keymap) : context_(context), keymap_(keymap) {
    rebuild();
}

Keymap::~Keymap() {
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
}

std::unique_ptr<Keymap> Keymap::FromText(const std::string& text) {
    // The flag keeps the XKB default variables of the environment from influencing the result.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!context) return nullptr;
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(
        context, text.data(), text.size(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        xkb_context_unref(context);
        return nullptr;
    }
    return std::unique_ptr<Keymap>(new Keymap(context, keymap));
}

std::unique_ptr<Keymap> Keymap::FromLayout(const std::string& layout, const std::string& variant) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!context) return nullptr;
    xkb_rule_names names{};
    names.rules = "evdev";
    names.model = "pc105";
    names.layout = layout.c_str();
    names.variant = variant.c_str();
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        xkb_context_unref(context);
        return nullptr;
    }
    return std::unique_ptr<Keymap>(new Keymap(context, keymap));
}

unsigned Keymap::layoutCount() const { return xkb_keymap_num_layouts(keymap_); }

void Keymap::setActiveLayout(unsigned index) {
    // The index is stored unreduced, because keys can differ in their number of layouts and each
    // wraps it for itself in rebuild().
    if (index == layout_) return;
    layout_ = index;
    rebuild();
}

void Keymap::rebuild() {
    keys_.clear();
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap_);
    // Keycodes from 256 up are left out of the tables, so the highest evdev code a virtual key can
    // yield is 255 - 8 = 247.
    for (xkb_keycode_t kc = xkb_keymap_min_keycode(keymap_); kc <= last && kc < 256; ++kc) {
        x11::KeyLevels key;
        key.keycode = kc;
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap_, kc);
        if (layouts > 0) {
            // A key with a single layout gives 1 % 1 = 0 and keeps its symbols when the second
            // layout is active.
            const xkb_layout_index_t layout = layout_ % layouts;
            const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap_, kc, layout);
            for (xkb_level_index_t level = 0; level < levels; ++level) {
                const xkb_keysym_t* syms = nullptr;
                const int count =
                    xkb_keymap_key_get_syms_by_level(keymap_, kc, layout, level, &syms);
                // The Windows shift state of the level: the fewest modifiers that reach it.
                int state = level == 0 ? 0 : -1;
                std::array<xkb_mod_mask_t, 16> masks{};
                const size_t n = xkb_keymap_key_get_mods_for_level(keymap_, kc, layout, level,
                                                                   masks.data(), masks.size());
                for (size_t i = 0; i < n && level != 0; ++i) {
                    const int s = x11::ShiftStateForModifiers(CoreMask(keymap_, masks[i]));
                    // Of the states 6 and 1, with two bits and one, 1 wins; on a tie the earlier
                    // mask stays.
                    if (s >= 0 &&
                        (state < 0 || std::popcount(unsigned(s)) < std::popcount(unsigned(state))))
                        state = s;
                }
                // A level of several symbols types no single character.
                key.levels.push_back({count == 1 ? syms[0] : 0, state});
            }
        }
        keys_.push_back(std::move(key));
    }
    // Has to come last, as the assignment is worked out from the finished key list.
    virtualKeys_ = x11::AssignVirtualKeys(keys_);
}

int16_t Keymap::vkKeyScan(uint8_t character) const {
    return x11::VkKeyScanOn(keys_, virtualKeys_, character);
}

std::optional<int> Keymap::evdevCode(uint8_t virtualKey) const {
    const unsigned kc = virtualKeys_.keycodeOf[virtualKey];
    // The subtraction is unsigned and would wrap for a keycode below 8. Keycode 38 becomes evdev
    // code 30.
    if (kc < kEvdevOffset) return std::nullopt;
    return int(kc - kEvdevOffset);
}

std::optional<int> Keymap::silentKey() const {
    constexpr xkb_keycode_t kUnknown = 240 + kEvdevOffset;
    const auto silent = [this](xkb_keycode_t kc) {
        // The name test is needed because a keycode the map does not define also reports zero
        // layouts.
        return xkb_keymap_key_get_name(keymap_, kc) != nullptr &&
               xkb_keymap_num_layouts_for_key(keymap_, kc) == 0;
    };
    if (silent(kUnknown)) return int(kUnknown - kEvdevOffset);
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap_);
    // Starting no lower than 8 keeps the returned code from going below zero. Unlike the tables,
    // this search runs to the map's last keycode, past 255 if it goes that far.
    for (xkb_keycode_t kc = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(keymap_), kEvdevOffset);
         kc <= last; ++kc)
        if (silent(kc)) return int(kc - kEvdevOffset);
    return std::nullopt;
}

}  // namespace padex::platform::portal
