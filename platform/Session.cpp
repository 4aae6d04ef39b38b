/*
 * Decides from two environment variables whether the session is Wayland, and words the log lines
 * for sessions where input is limited or no display opens.
 */
#include "platform/Session.h"
#include "base/Translate.h"

#include <cstdlib>

namespace padex::platform {

namespace {

std::string_view Env(const char* name) {
    // getenv gives null for an unset variable, which a string_view must not be built from; unset
    // and empty thus read alike.
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

bool IsWaylandSession(std::string_view sessionType, std::string_view waylandDisplay) {
    // The session manager's word first: an X11 session may name a nested compositor.
    if (sessionType == "wayland") return true;
    if (sessionType == "x11") return false;
    // Any other type, such as "tty" or none, leaves the decision to the display name.
    return !waylandDisplay.empty();
}

bool IsWaylandSession() {
    return IsWaylandSession(Env("XDG_SESSION_TYPE"), Env("WAYLAND_DISPLAY"));
}

std::string WaylandInputNotice() {
    return Tr("Session",
              "Wayland 会话：电脑操作的按键和鼠标点击只能送达 X11 程序（经 Xwayland），"
              "原生 Wayland 窗口收不到");
}

std::string NoDisplayProblem(const char* displayName) {
    std::string text = Tr("Session", "无法打开X显示：");
    if (displayName && *displayName)
        text += displayName;
    else
        text += Tr("Session", "未设置 DISPLAY");
    text += Tr("Session", "（电脑操作只启动程序，不按键也不点击）");
    return text;
}

}  // namespace padex::platform
