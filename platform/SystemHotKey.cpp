/*
 * Chooses the hot key backend: Win32 on Windows, elsewhere the portal in a Wayland session and X11
 * otherwise, with no check for a portal first.
 */
#include "platform/HotKey.h"

#ifdef _WIN32
#include "platform/win32/Win32HotKey.h"
#else
#include "platform/Session.h"
#include "platform/portal/PortalHotKey.h"
#include "platform/x11/X11HotKey.h"
#endif

namespace padex::platform {

std::unique_ptr<HotKey> CreateSystemHotKey(ActivityLogSink* later) {
#ifdef _WIN32
    (void)later;
    return std::make_unique<win32::Win32HotKey>();
#else
    if (IsWaylandSession()) return portal::CreatePortalHotKey(later);
    return std::make_unique<x11::X11HotKey>();
#endif
}

}  // namespace padex::platform
