/*
 * Flattens one group of an XKB map into plain key records, pairing each level's keysym with the
 * lightest shift state its key type gives for it.
 */
#include "platform/x11/KeyLayoutXkb.h"

#include <bit>

namespace padex::platform::x11 {
namespace {

// The Windows shift state that reaches a level: the fewest modifiers of the type's entries.
int ShiftStateOf(XkbKeyTypePtr type, int level) {
    if (level == 0) return 0;
    int best = -1;
    for (int i = 0; i < type->map_count; ++i) {
        const XkbKTMapEntryRec& entry = type->map[i];
        // An inactive entry has virtual modifiers bound to no real one, so its mask would ask for
        // too little.
        if (!entry.active || entry.level != level) continue;
        const int state = ShiftStateForModifiers(entry.mods.mask);
        if (state >= 0 &&
            (best < 0 || std::popcount(unsigned(state)) < std::popcount(unsigned(best))))
            best = state;
    }
    return best;
}

}  // namespace

std::vector<KeyLevels> KeyLevelsOf(XkbDescPtr map, int group) {
    std::vector<KeyLevels> keys;
    for (int kc = map->min_key_code; kc <= map->max_key_code; ++kc) {
        KeyLevels key;
        key.keycode = unsigned(kc);
        const int groups = XkbKeyNumGroups(map, kc);
        if (groups > 0) {
            // Group 3 of a key with two groups reads its group 1; the check above keeps the
            // divisor from being zero.
            const int g = group % groups;
            const XkbKeyTypePtr type = XkbKeyKeyType(map, kc, g);
            for (int level = 0; level < XkbKeyGroupWidth(map, kc, g); ++level)
                key.levels.push_back(
                    {XkbKeySymEntry(map, kc, level, g), ShiftStateOf(type, level)});
        }
        // Keys without groups go in too, so index i stays keycode min_key_code + i.
        keys.push_back(std::move(key));
    }
    return keys;
}

}  // namespace padex::platform::x11
