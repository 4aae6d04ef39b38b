#include "platform/Desktop.h"
#include "platform/NullDesktop.h"
#include "platform/Session.h"

#ifdef _WIN32
#include "platform/win32/Win32Desktop.h"
#else
#include "platform/x11/X11Desktop.h"
#endif

namespace padex::platform {

SystemDesktop CreateSystemDesktop() {
#ifdef _WIN32
    return {std::make_unique<win32::Win32Desktop>(), {}, {}};
#else
    SystemDesktop opened = x11::OpenX11Desktop();
    if (!opened.desktop) opened.desktop = std::make_unique<NullDesktop>();
    if (IsWaylandSession()) opened.notice = WaylandInputNotice();
    return opened;
#endif
}

}  // namespace padex::platform
