/*
 * Chooses the input backend: Win32 on Windows; elsewhere the portal for a Wayland session that
 * offers one, otherwise X11, and a NullDesktop when X11 does not open.
 */
#include "platform/Desktop.h"
#include "platform/NullDesktop.h"
#include "platform/Session.h"

#ifdef _WIN32
#include "platform/win32/Win32Desktop.h"
#else
#include "base/Translate.h"
#include "platform/portal/PortalDesktop.h"
#include "platform/x11/X11Desktop.h"
#endif

namespace padex::platform {

SystemDesktop CreateSystemDesktop(ActivityLogSink* later) {
#ifdef _WIN32
    (void)later;
    return {std::make_unique<win32::Win32Desktop>(), {}, {}, {}};
#else
    std::string noPortal;
    if (IsWaylandSession()) {
        std::string why;
        if (portal::PortalAvailable(&why))
            return {portal::CreatePortalDesktop(later),
                    {},
                    Tr("SystemDesktop", "电脑操作：Wayland 远程桌面门户"),
                    {}};
        noPortal = WaylandInputNotice();
        // The portal's own reason is appended only when the check gave one.
        if (!why.empty()) noPortal += Tr("SystemDesktop", "；没有远程桌面门户：") + why;
    }
    SystemDesktop opened = x11::OpenX11Desktop();
    if (opened.desktop)
        opened.backend = Tr("SystemDesktop", "电脑操作：X11 (XTest)");
    else
        opened.desktop = std::make_unique<NullDesktop>();
    // Empty outside Wayland; in a Wayland session without a portal it goes along even when X11
    // opened.
    opened.notice = noPortal;
    return opened;
#endif
}

}  // namespace padex::platform
