#pragma once
#include <string>

namespace padex::platform::portal {

// The keyboard map the compositor named by WAYLAND_DISPLAY hands its clients, in text form;
// empty when there is no compositor, no keyboard, or the map is larger than any real one.
std::string FetchWaylandKeymap();

}  // namespace padex::platform::portal
