#pragma once
// The hot key on Wayland: the desktop portal's global shortcuts
// (org.freedesktop.portal.GlobalShortcuts), where the desktop offers them (KDE; GNOME 43 does
// not). The desktop binds the shortcut, the owner may change its key in the desktop's
// settings; this program learns only that it was pressed.
#include <memory>

#include "platform/HotKey.h"
#include "platform/portal/PortalDesktop.h"

namespace padex::platform::portal {

// Whether the session bus offers global shortcuts at all; asks the portal, opens nothing.
bool GlobalShortcutsAvailable();

// notice takes the lines of a refusal that comes after registerKey has returned (the portal
// answers later), on the GUI thread.
std::unique_ptr<HotKey> CreatePortalHotKey(Notice notice);

}  // namespace padex::platform::portal
