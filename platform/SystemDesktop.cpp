#include "platform/Desktop.h"
#include "platform/NullDesktop.h"

#ifdef _WIN32
#include "platform/win32/Win32Desktop.h"
#else
#include <cstdlib>

#include "base/Language.h"
#include "platform/portal/PortalDesktop.h"
#include "platform/x11/X11Desktop.h"
#endif

namespace padex::platform {

#ifndef _WIN32
namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string Text(const char* chinese, const char* english) {
    return kLanguage == LanguageVariant::English ? english : chinese;
}

}  // namespace

SessionKind DetectSession(const std::string& sessionType, const std::string& waylandDisplay,
                          const std::string& x11Display) {
    if (sessionType == "wayland") return SessionKind::Wayland;
    if (sessionType == "x11") return SessionKind::X11;
    if (!waylandDisplay.empty()) return SessionKind::Wayland;
    if (!x11Display.empty()) return SessionKind::X11;
    return SessionKind::NoDisplay;
}
#endif

SystemDesktop CreateSystemDesktop(std::function<void(const std::string&)> notice) {
#ifdef _WIN32
    (void)notice;
    return {std::make_unique<win32::Win32Desktop>(), {}, {}};
#else
    const SessionKind session =
        DetectSession(Env("XDG_SESSION_TYPE"), Env("WAYLAND_DISPLAY"), Env("DISPLAY"));
    std::string waylandProblem;
    if (session == SessionKind::Wayland) {
        std::string why;
        if (portal::PortalAvailable(&why))
            return {portal::CreatePortalDesktop(std::move(notice)),
                    {},
                    Text("电脑操作：Wayland 远程桌面门户",
                         "PC operations: Wayland remote desktop portal")};
        waylandProblem =
            Text("Wayland 会话没有远程桌面门户（",
                 "The Wayland session has no remote desktop portal (") +
            why +
            Text("），按键和点击只能到达X11程序", "): keys and clicks reach only X11 programs");
    }
    SystemDesktop opened = x11::OpenX11Desktop();
    if (opened.desktop) {
        opened.backend = Text("电脑操作：X11 (XTest)", "PC operations: X11 (XTest)");
        opened.problem = waylandProblem;
        return opened;
    }
    opened.desktop = std::make_unique<NullDesktop>();
    if (!waylandProblem.empty()) opened.problem = waylandProblem + "; " + opened.problem;
    return opened;
#endif
}

}  // namespace padex::platform
