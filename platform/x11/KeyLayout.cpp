#include "platform/x11/KeyLayout.h"

#include <X11/keysym.h>

#include <bit>
#include <optional>
#include <utility>

#include "base/VirtualKeys.h"

namespace padex::platform::x11 {
namespace {

// X keycodes of the US keyboard's places.
constexpr unsigned kDigitRow[10] = {19, 10, 11, 12, 13, 14, 15, 16, 17, 18};  // VK_0 .. VK_9
constexpr unsigned kLetterPlaces[26] = {38, 56, 54, 40, 26, 41, 42, 43, 31, 44, 45, 46, 58,
                                        57, 32, 33, 24, 27, 39, 28, 30, 55, 25, 53, 29, 52};

// An OEM key is the key that types its character unshifted: the one Windows names it by on
// every layout ("+" for VK_OEM_PLUS), else the US keyboard's; else the key at its US place.
struct OemKey {
    uint8_t virtualKey;
    KeysymValue usCharacter;
    unsigned usPlace;
    KeysymValue namedCharacter = 0;
};
constexpr OemKey kOemKeys[] = {
    {vk::kOem1, XK_semicolon, 47},   {vk::kOemPlus, XK_equal, 21, XK_plus},
    {vk::kOemComma, XK_comma, 59},   {vk::kOemMinus, XK_minus, 20},
    {vk::kOemPeriod, XK_period, 60}, {vk::kOem2, XK_slash, 61},
    {vk::kOem3, XK_grave, 49},       {vk::kOem4, XK_bracketleft, 34},
    {vk::kOem5, XK_backslash, 51},   {vk::kOem6, XK_bracketright, 35},
    {vk::kOem7, XK_apostrophe, 48},  {vk::kOem102, XK_less, 94},
};
constexpr uint8_t kLeftOverOem = vk::kOem8;  // only for a key left over
constexpr unsigned kLessGreaterKey = 94;     // the 102nd key, left of Z
constexpr int kShiftOnly = vk::kShiftBit;

// Windows names the punctuation keys of each of its layouts by a table of its own, by place
// and not by what they type (on the German layout "ü" is VK_OEM_1 and "#" VK_OEM_2; on the
// Russian one "." is VK_OEM_2, at the US "/" place). For the layouts whose table we hold, the
// X layout is told by what some of its keys type unshifted, and its punctuation keys are
// named as Windows names them; other layouts follow the rule above. Keycodes are X's.
struct KeyTypes {
    unsigned keycode;
    KeysymValue keysym;
};
struct PlaceName {
    unsigned keycode;
    uint8_t virtualKey;
};
struct WindowsTable {
    std::vector<KeyTypes> tells;  // every one must hold
    std::vector<PlaceName> names;
};
// clang-format off
const std::vector<WindowsTable>& WindowsTables() {
    using namespace vk;
    static const std::vector<WindowsTable> tables{
        // German (de, at): ß ´ at the top right, ü + ö ä #.
        {{{20, XK_ssharp}, {34, XK_udiaeresis}, {47, XK_odiaeresis}, {48, XK_adiaeresis}},
         {{49, kOem5}, {20, kOem4}, {21, kOem6}, {34, kOem1}, {35, kOemPlus}, {47, kOem3},
          {48, kOem7}, {51, kOem2}, {59, kOemComma}, {60, kOemPeriod}, {61, kOemMinus},
          {94, kOem102}}},
        // Swiss German (ch): § ' ^ ü ¨ ö ä $.
        {{{20, XK_apostrophe}, {34, XK_udiaeresis}, {47, XK_odiaeresis}, {48, XK_adiaeresis}},
         {{49, kOem2}, {20, kOem4}, {21, kOem6}, {34, kOem1}, {35, kOem3}, {47, kOem7},
          {48, kOem5}, {51, kOem8}, {59, kOemComma}, {60, kOemPeriod}, {61, kOemMinus},
          {94, kOem102}}},
        // Swedish and Finnish (se, fi): § + ´ å ¨ ö ä '.
        {{{34, XK_aring}, {47, XK_odiaeresis}, {48, XK_adiaeresis}},
         {{49, kOem5}, {20, kOemPlus}, {21, kOem4}, {34, kOem6}, {35, kOem1}, {47, kOem3},
          {48, kOem7}, {51, kOem2}, {59, kOemComma}, {60, kOemPeriod}, {61, kOemMinus},
          {94, kOem102}}},
        // French AZERTY (fr): ² ) = ^ $ ù * , ; : ! and no VK_OEM_MINUS.
        {{{10, XK_ampersand}, {21, XK_equal}, {24, XK_a}, {47, XK_m}},
         {{49, kOem7}, {20, kOem4}, {21, kOemPlus}, {34, kOem6}, {35, kOem1}, {48, kOem3},
          {51, kOem5}, {58, kOemComma}, {59, kOemPeriod}, {60, kOem2}, {61, kOem8},
          {94, kOem102}}},
        // British (gb): ` is VK_OEM_8, ' VK_OEM_3, # VK_OEM_7 and the 102nd key VK_OEM_5.
        {{{48, XK_apostrophe}, {49, XK_grave}, {51, XK_numbersign}, {94, XK_backslash}},
         {{49, kOem8}, {20, kOemMinus}, {21, kOemPlus}, {34, kOem4}, {35, kOem6}, {47, kOem1},
          {48, kOem3}, {51, kOem7}, {59, kOemComma}, {60, kOemPeriod}, {61, kOem2},
          {94, kOem5}}},
        // Russian (ru): every punctuation key at its US place, whatever it types.
        {{{24, XK_Cyrillic_shorti}, {38, XK_Cyrillic_ef}, {60, XK_Cyrillic_yu}},
         {{49, kOem3}, {20, kOemMinus}, {21, kOemPlus}, {34, kOem4}, {35, kOem6}, {47, kOem1},
          {48, kOem7}, {51, kOem5}, {59, kOemComma}, {60, kOemPeriod}, {61, kOem2},
          {94, kOem102}}},
        // Japanese (jp, 106 keys): ^ and the yen key at the top right, @ [ ; : ], the ro key;
        // the key left of 1 is the half/full-width switch, no punctuation key.
        {{{21, XK_asciicircum}, {34, XK_at}, {97, XK_backslash}},
         {{20, kOemMinus}, {21, kOem7}, {132, kOem5}, {34, kOem3}, {35, kOem4}, {47, kOemPlus},
          {48, kOem1}, {51, kOem6}, {59, kOemComma}, {60, kOemPeriod}, {61, kOem2},
          {97, kOem102}}},
    };
    return tables;
}
// clang-format on

bool IsOem(uint8_t key) {
    if (key == kLeftOverOem) return true;
    for (const OemKey& k : kOemKeys)
        if (k.virtualKey == key) return true;
    return false;
}

// Whether the key is one of the typing block (the rows from the digits to the bottom letters,
// the 102nd key, the Japanese ro and yen keys) with a symbol (a dead key counts: Windows
// names it too), so that a code left over is worth giving it.
bool InTypingBlock(const KeyLevels& key) {
    const unsigned kc = key.keycode;
    if (!((kc >= 10 && kc <= 61) || kc == 94 || kc == 97 || kc == 132)) return false;
    for (const KeyLevels::Level& level : key.levels)
        if (level.keysym != 0) return true;
    return false;
}

class Assigner {
public:
    explicit Assigner(const std::vector<KeyLevels>& keys) : keys_(keys) {
        layout_.virtualKeyOf.assign(keys.size(), 0);
    }

    VirtualKeyLayout run() {
        // The digit row first: on layouts that type symbols there unshifted (fr), the digits
        // are still its keys.
        for (uint8_t d = 0; d < 10; ++d)
            if (const auto i = at(kDigitRow[d])) claim(*i, vk::Digit(d));
        // Letters and named keys by what they type unshifted.
        for (size_t i = 0; i < keys_.size(); ++i) {
            const std::optional<KeysymValue> sym = unshifted(i);
            if (!sym) continue;
            const uint8_t key = VirtualKeyForKeysym(*sym);
            if (key != 0 && !IsOem(key) && !vk::IsDigit(key)) claim(i, key);
        }
        for (uint8_t l = 0; l < 26; ++l)
            if (const auto i = at(kLetterPlaces[l])) claim(*i, uint8_t(vk::kA + l));
        if (const WindowsTable* table = windowsTable()) {
            for (const PlaceName& place : table->names)
                if (const auto i = at(place.keycode)) claim(*i, place.virtualKey);
        } else {
            nameOemKeysByRule();
        }
        modifiers();
        return std::move(layout_);
    }

private:
    const WindowsTable* windowsTable() const {
        for (const WindowsTable& table : WindowsTables()) {
            bool all = true;
            for (const KeyTypes& tell : table.tells) {
                const auto i = at(tell.keycode);
                all = all && i && unshifted(*i) == tell.keysym;
            }
            if (all) return &table;
        }
        return nullptr;
    }

    void nameOemKeysByRule() {
        // OEM keys: their named character, their US character, then their US place.
        for (const OemKey& oem : kOemKeys)
            for (const KeysymValue wanted : {oem.namedCharacter, oem.usCharacter})
                if (wanted != 0 && layout_.keycodeOf[oem.virtualKey] == 0)
                    for (size_t i = 0; i < keys_.size(); ++i)
                        if (unshifted(i) == wanted && claim(i, oem.virtualKey)) break;
        for (const OemKey& oem : kOemKeys)
            if (const auto i = at(oem.usPlace)) claim(*i, oem.virtualKey);
        // A key that types something and got no code takes one left over.
        size_t next = 0;
        for (size_t i = 0; i < keys_.size(); ++i) {
            if (layout_.virtualKeyOf[i] != 0 || !InTypingBlock(keys_[i])) continue;
            while (next <= std::size(kOemKeys)) {
                const uint8_t key =
                    next < std::size(kOemKeys) ? kOemKeys[next].virtualKey : kLeftOverOem;
                ++next;
                if (claim(i, key)) break;
            }
        }
    }

    // VK_SHIFT, VK_CONTROL, VK_MENU: the key of the left one. A punctuation code the layout
    // has no key for (VK_OEM_MINUS on the French one) stays without, as on Windows.
    void modifiers() {
        for (int key = 0; key < 256; ++key) {
            if (layout_.keycodeOf[size_t(key)] != 0 || IsOem(uint8_t(key))) continue;
            const std::optional<KeysymValue> sym = KeysymForVirtualKey(uint8_t(key));
            if (!sym) continue;
            for (size_t i = 0; i < keys_.size(); ++i)
                if (unshifted(i) == *sym) {
                    layout_.keycodeOf[size_t(key)] = keys_[i].keycode;
                    break;
                }
        }
    }

    std::optional<size_t> at(unsigned keycode) const {
        for (size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i].keycode == keycode && !keys_[i].levels.empty()) return i;
        return std::nullopt;
    }
    std::optional<KeysymValue> unshifted(size_t i) const {
        if (keys_[i].levels.empty() || keys_[i].levels.front().shiftState != 0) return std::nullopt;
        return keys_[i].levels.front().keysym;
    }
    bool claim(size_t i, uint8_t key) {
        if (layout_.virtualKeyOf[i] != 0 || layout_.keycodeOf[key] != 0) return false;
        layout_.virtualKeyOf[i] = key;
        layout_.keycodeOf[key] = keys_[i].keycode;
        return true;
    }

    const std::vector<KeyLevels>& keys_;
    VirtualKeyLayout layout_;
};

}  // namespace

VirtualKeyLayout AssignVirtualKeys(const std::vector<KeyLevels>& keys) {
    return Assigner(keys).run();
}

int16_t VkKeyScanOn(const std::vector<KeyLevels>& keys, const VirtualKeyLayout& layout,
                    uint8_t character) {
    const std::optional<CharacterKey> wanted = KeyForCharacter(character);
    if (!wanted) return -1;
    const int16_t found = VkKeyScanOfKeysym(keys, layout, wanted->keysym);
    if (found == -1) return -1;
    return int16_t(found | (wanted->extraShiftState << 8));
}

int16_t VkKeyScanOfKeysym(const std::vector<KeyLevels>& keys, const VirtualKeyLayout& layout,
                          KeysymValue keysym) {
    // The fewest modifiers first (a key line presses the key alone, so an unshifted place
    // types the character itself), then the lowest keycode. A 102nd key that only repeats what
    // the main keys type without AltGr (xkb's US map has one, the US keyboard has none) comes
    // last, so '<' is Shift and the comma key there, as on Windows.
    const auto redundant = [&](const KeyLevels& key) {
        if (key.keycode != kLessGreaterKey) return false;
        for (const KeyLevels::Level& level : key.levels) {
            if (level.shiftState != 0 && level.shiftState != kShiftOnly) continue;
            bool elsewhere = false;
            for (const KeyLevels& other : keys)
                for (const KeyLevels::Level& l : other.levels)
                    elsewhere = elsewhere || (other.keycode != key.keycode && other.keycode >= 10 &&
                                              other.keycode <= 61 && l.keysym == level.keysym &&
                                              (l.shiftState == 0 || l.shiftState == kShiftOnly));
            if (!elsewhere) return false;
        }
        return true;
    };
    int bestRank = -1, bestState = 0;
    uint8_t bestVk = 0;
    for (size_t i = 0; i < keys.size() && i < layout.virtualKeyOf.size(); ++i) {
        const uint8_t key = layout.virtualKeyOf[i];
        if (key == 0) continue;
        for (const KeyLevels::Level& level : keys[i].levels) {
            if (level.keysym != keysym || level.shiftState < 0) continue;
            const int rank =
                (redundant(keys[i]) ? 8 : 0) + std::popcount(unsigned(level.shiftState));
            if (bestRank < 0 || rank < bestRank) {
                bestRank = rank;
                bestState = level.shiftState;
                bestVk = key;
            }
        }
    }
    if (bestRank < 0) return -1;
    return int16_t((bestState << 8) | bestVk);
}

}  // namespace padex::platform::x11
