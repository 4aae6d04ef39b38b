#pragma once
// What kind of graphical session the program runs in, read from the environment the
// session manager sets.
#include <string>
#include <string_view>

namespace padex::platform {

// A Wayland session: XDG_SESSION_TYPE says "wayland", or it names no type and a Wayland
// display is named.
bool IsWaylandSession(std::string_view sessionType, std::string_view waylandDisplay);
bool IsWaylandSession();  // from XDG_SESSION_TYPE and WAYLAND_DISPLAY

// The start-up line of a Wayland session: XTest reaches only X clients (through Xwayland).
std::string WaylandInputNotice();

// The problem line when no X display can be opened; displayName is what DISPLAY names
// (null or empty when it names none).
std::string NoDisplayProblem(const char* displayName);

}  // namespace padex::platform
