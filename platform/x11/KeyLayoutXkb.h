#pragma once
// The keys of an X server's keyboard map (XKB) on one group, as the layout tables take them.
#include <X11/XKBlib.h>

#include <vector>

#include "platform/x11/KeyLayout.h"

namespace padex::platform::x11 {

// Every key of the map from its lowest keycode up, with what its levels type on the group
// (groups beyond a key's own wrap round, as the server reads them).
std::vector<KeyLevels> KeyLevelsOf(XkbDescPtr map, int group);

}  // namespace padex::platform::x11
