#include "platform/Session.h"

#include <cstdlib>

namespace padex::platform {

namespace {

std::string_view Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

bool IsWaylandSession(std::string_view sessionType, std::string_view waylandDisplay) {
    // The session manager's word first: an X11 session may name a nested compositor.
    if (sessionType == "wayland") return true;
    if (sessionType == "x11") return false;
    return !waylandDisplay.empty();
}

bool IsWaylandSession() {
    return IsWaylandSession(Env("XDG_SESSION_TYPE"), Env("WAYLAND_DISPLAY"));
}

std::string WaylandInputNotice(LanguageVariant language) {
    if (language == LanguageVariant::English)
        return "Wayland session: the keys and clicks of PC operations reach only X11 programs "
               "(through Xwayland), not native Wayland windows";
    return "Wayland 会话：电脑操作的按键和鼠标点击只能送达 X11 程序（经 Xwayland），"
           "原生 Wayland 窗口收不到";
}

std::string NoDisplayProblem(const char* displayName, LanguageVariant language) {
    const bool english = language == LanguageVariant::English;
    std::string text = english ? "Cannot open X display: " : "无法打开X显示：";
    if (displayName && *displayName)
        text += displayName;
    else
        text += english ? "DISPLAY is not set" : "未设置 DISPLAY";
    text += english ? " (PC operations start programs but press no keys and click nothing)"
                    : "（电脑操作只启动程序，不按键也不点击）";
    return text;
}

}  // namespace padex::platform
