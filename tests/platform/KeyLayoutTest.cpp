// Keys on non-US layouts, as the compositor's keyboard map gives them (xkbcommon): a key line
// must press the key Windows would press on that layout, and a character typed by hand must be
// found on the key that types it. Both directions are checked against the map itself: the
// character found must be what the key it names types at the shift state it names.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/portal/Keymap.h"

using namespace padex::platform::portal;

namespace {

// What a key types in a layout (group) with a Windows shift state held, read from the map
// with xkbcommon's own state machine. AltGr (Ctrl+Alt on Windows) is the third level.
class Typist {
public:
    Typist(const char* layouts, unsigned group) : group_(group) {
        context_ = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
        xkb_rule_names names{};
        names.rules = "evdev";
        names.model = "pc105";
        names.layout = layouts;
        keymap_ = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    ~Typist() {
        xkb_keymap_unref(keymap_);
        xkb_context_unref(context_);
    }
    bool ready() const { return keymap_ != nullptr; }

    xkb_keysym_t typed(int evdevCode, int shiftState) const {
        xkb_mod_mask_t mods = 0;
        if (shiftState & 1) mods |= bit(XKB_MOD_NAME_SHIFT);
        if ((shiftState & 6) == 6) mods |= bit("Mod5") | bit("LevelThree");
        xkb_state* state = xkb_state_new(keymap_);
        xkb_state_update_mask(state, mods, 0, 0, 0, 0, group_);
        const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, xkb_keycode_t(evdevCode + 8));
        xkb_state_unref(state);
        return sym;
    }

private:
    xkb_mod_mask_t bit(const char* name) const {
        const xkb_mod_index_t i = xkb_keymap_mod_get_index(keymap_, name);
        return i == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t(1) << i;
    }
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    unsigned group_;
};

struct Layout {
    const char* name;  // as setxkbmap takes it
    unsigned group;    // the active one
    // character -> expected lookup (virtual key | shift state << 8; -1 for none)
    std::vector<std::pair<char, int>> lookups;
    // virtual key -> what it types unshifted
    std::vector<std::pair<uint8_t, xkb_keysym_t>> presses;
};

const std::vector<Layout>& Layouts() {
    static const std::vector<Layout> layouts{
        {"us",
         0,
         {{'-', 0xBD}, {'a', 0x41}, {'1', 0x31}, {'<', 0x1BC}},
         {{0xBD, XKB_KEY_minus}, {0x31, XKB_KEY_1}, {0xDE, XKB_KEY_apostrophe}}},
        // The punctuation keys as Windows' own layouts name them, which is not by the US
        // places: ' is VK_OEM_3 on the British layout, ü VK_OEM_1 on the German one.
        {"gb",
         0,
         {{'\\', 0xDC}, {'\'', 0xC0}, {'#', 0xDE}, {'`', 0xDF}, {'"', 0x132}, {'z', 0x5A}},
         {{0xDC, XKB_KEY_backslash},
          {0xC0, XKB_KEY_apostrophe},
          {0xDE, XKB_KEY_numbersign},
          {0xDF, XKB_KEY_grave},
          {0x5A, XKB_KEY_z}}},
        // The German "-" key is VK_OEM_MINUS, not the key at the US "-" place (ß).
        {"de",
         0,
         {{'-', 0xBD},
          {'z', 0x5A},
          {'y', 0x59},
          {'1', 0x31},
          {'0', 0x30},
          {'@', 0x651},
          {'#', 0xBF},
          {'+', 0xBB}},
         {{0xBD, XKB_KEY_minus},
          {0x5A, XKB_KEY_z},
          {0x59, XKB_KEY_y},
          {0x31, XKB_KEY_1},
          {0x30, XKB_KEY_0},
          {0xBC, XKB_KEY_comma},
          {0xBE, XKB_KEY_period},
          {0xBA, XKB_KEY_udiaeresis},
          {0xC0, XKB_KEY_odiaeresis},
          {0xDE, XKB_KEY_adiaeresis},
          {0xDB, XKB_KEY_ssharp},
          {0xBF, XKB_KEY_numbersign},
          {0xDC, XKB_KEY_dead_circumflex}}},
        // On AZERTY the digits need Shift; the digit row is VK_0 to VK_9 all the same.
        {"fr",
         0,
         {{'1', 0x131},
          {'0', 0x130},
          {'a', 0x41},
          {'q', 0x51},
          {'m', 0x4D},
          {'-', 0x36},
          {'z', 0x5A},
          {'w', 0x57},
          {';', 0xBE},
          {'!', 0xDF},
          {')', 0xDB},
          {'$', 0xBA}},
         {{0x31, XKB_KEY_ampersand},
          {0x30, XKB_KEY_agrave},
          {0x41, XKB_KEY_a},
          {0x51, XKB_KEY_q},
          {0x4D, XKB_KEY_m},
          {0xBC, XKB_KEY_comma},
          {0xBE, XKB_KEY_semicolon},
          {0xBF, XKB_KEY_colon},
          {0xDF, XKB_KEY_exclam},
          {0xC0, XKB_KEY_ugrave},
          {0xDE, XKB_KEY_twosuperior}}},
        {"se",
         0,
         {{'-', 0xBD}, {'1', 0x31}, {'+', 0xBB}, {'z', 0x5A}, {'\'', 0xBF}},
         {{0xBD, XKB_KEY_minus},
          {0xBB, XKB_KEY_plus},
          {0x31, XKB_KEY_1},
          {0xBF, XKB_KEY_apostrophe},
          {0xC0, XKB_KEY_odiaeresis},
          {0xDD, XKB_KEY_aring},
          {0xDC, XKB_KEY_section},
          {0xDB, XKB_KEY_dead_acute}}},
        {"ch",
         0,
         {{'-', 0xBD}, {'z', 0x5A}, {'y', 0x59}, {'1', 0x31}, {'$', 0xDF}, {'\'', 0xDB}},
         {{0xBD, XKB_KEY_minus},
          {0x5A, XKB_KEY_z},
          {0x59, XKB_KEY_y},
          {0xBA, XKB_KEY_udiaeresis},
          {0xDE, XKB_KEY_odiaeresis},
          {0xDC, XKB_KEY_adiaeresis},
          {0xDF, XKB_KEY_dollar},
          {0xBF, XKB_KEY_section}}},
        // No Latin letters: the letter keys keep their US places; digits stay digits, and
        // the punctuation keys their US places too ("." is VK_OEM_2, "ю" VK_OEM_PERIOD).
        {"ru",
         0,
         {{'a', -1}, {'1', 0x31}, {'0', 0x30}, {'.', 0xBF}, {',', 0x1BF}},
         {{0x41, XKB_KEY_Cyrillic_ef},
          {0x51, XKB_KEY_Cyrillic_shorti},
          {0x31, XKB_KEY_1},
          {0xBE, XKB_KEY_Cyrillic_yu},
          {0xBC, XKB_KEY_Cyrillic_be},
          {0xBF, XKB_KEY_period}}},
        {"jp",
         0,
         {{'-', 0xBD},
          {'1', 0x31},
          {'a', 0x41},
          {':', 0xBA},
          {';', 0xBB},
          {'@', 0xC0},
          {'^', 0xDE}},
         {{0xBD, XKB_KEY_minus},
          {0x31, XKB_KEY_1},
          {0x41, XKB_KEY_a},
          {0xBA, XKB_KEY_colon},
          {0xBB, XKB_KEY_semicolon},
          {0xC0, XKB_KEY_at},
          {0xDE, XKB_KEY_asciicircum},
          {0xDB, XKB_KEY_bracketleft},
          {0xDD, XKB_KEY_bracketright},
          {0xDC, XKB_KEY_backslash},
          {0xE2, XKB_KEY_backslash}}},
        {"cn",
         0,
         {{'-', 0xBD}, {'a', 0x41}, {'1', 0x31}},
         {{0xBD, XKB_KEY_minus}, {0x41, XKB_KEY_a}}},
        // Austrian and Finnish share the German and the Swedish table, as on Windows.
        {"at", 0, {{'#', 0xBF}, {'-', 0xBD}}, {{0xBA, XKB_KEY_udiaeresis}, {0xDB, XKB_KEY_ssharp}}},
        {"fi", 0, {{'\'', 0xBF}}, {{0xC0, XKB_KEY_odiaeresis}, {0xDD, XKB_KEY_aring}}},
        // Two layouts with the second active: the US keys, not the German ones.
        {"de,us",
         1,
         {{'z', 0x5A}, {'y', 0x59}, {'-', 0xBD}, {'1', 0x31}},
         {{0x5A, XKB_KEY_z}, {0x59, XKB_KEY_y}, {0xBD, XKB_KEY_minus}}},
    };
    return layouts;
}

std::unique_ptr<Keymap> MapOf(const Layout& l) {
    std::unique_ptr<Keymap> map = Keymap::FromLayout(l.name);
    if (map) map->setActiveLayout(l.group);
    return map;
}

TEST(KeyLayouts, LookupsAndPressesPerLayout) {
    for (const Layout& l : Layouts()) {
        SCOPED_TRACE(l.name);
        const std::unique_ptr<Keymap> map = MapOf(l);
        ASSERT_NE(map, nullptr);
        const Typist typist(l.name, l.group);
        ASSERT_TRUE(typist.ready());
        for (const auto& [c, want] : l.lookups) EXPECT_EQ(map->vkKeyScan(uint8_t(c)), want) << c;
        for (const auto& [vk, sym] : l.presses) {
            const std::optional<int> code = map->evdevCode(vk);
            EXPECT_TRUE(code) << "vk " << int(vk);
            if (code) {
                EXPECT_EQ(typist.typed(*code, 0), sym) << "vk " << int(vk);
            }
        }
    }
}

// Every printable character the lookup finds is typed by the key its virtual key presses, at
// the shift state it names: a key line never types another character than asked.
TEST(KeyLayouts, EveryCharacterFoundIsTypedByTheKeyItNames) {
    for (const Layout& l : Layouts()) {
        SCOPED_TRACE(l.name);
        const std::unique_ptr<Keymap> map = MapOf(l);
        ASSERT_NE(map, nullptr);
        const Typist typist(l.name, l.group);
        int found = 0;
        for (int c = 0x20; c < 0x7F; ++c) {
            const int16_t code = map->vkKeyScan(uint8_t(c));
            if (code == -1) continue;
            ++found;
            const std::optional<int> evdev = map->evdevCode(uint8_t(code & 0xFF));
            ASSERT_TRUE(evdev) << char(c);
            EXPECT_EQ(typist.typed(*evdev, code >> 8), xkb_keysym_t(c))
                << "'" << char(c) << "' as " << code;
        }
        // Layouts with Latin letters type all of ASCII but a few dead-key characters.
        if (std::string(l.name) != "ru") {
            EXPECT_GE(found, 85);
        }
    }
}

// Each virtual key presses one key and each key has one virtual key: the digits, letters and
// punctuation of a layout never share a key.
TEST(KeyLayouts, NoTwoVirtualKeysOfTheTypingBlockShareAKey) {
    for (const Layout& l : Layouts()) {
        SCOPED_TRACE(l.name);
        const std::unique_ptr<Keymap> map = MapOf(l);
        ASSERT_NE(map, nullptr);
        std::vector<int> seen;
        std::vector<uint8_t> block;
        for (uint8_t vk = 0x30; vk <= 0x39; ++vk) block.push_back(vk);
        for (uint8_t vk = 0x41; vk <= 0x5A; ++vk) block.push_back(vk);
        for (uint8_t vk : {0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xDB, 0xDC, 0xDD, 0xDE})
            block.push_back(vk);
        for (uint8_t vk : block) {
            const std::optional<int> code = map->evdevCode(vk);
            if (!code) continue;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), *code), 0) << "vk " << int(vk);
            seen.push_back(*code);
        }
        EXPECT_GE(seen.size(), 46u);  // 10 digits, 26 letters, 10 or more OEM keys
    }
}

}  // namespace
