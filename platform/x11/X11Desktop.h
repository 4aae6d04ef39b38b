#pragma once
// The X11 desktop: XTest for keys, cursor and clicks, the XKB keyboard map for the character
// lookup. Xlib's headers stay inside the .cpp: their macros (None, Bool, Status) clash with Qt.
#include "platform/Desktop.h"

namespace padex::platform::x11 {

// Opens a private connection to the display named by DISPLAY. On failure desktop is empty and
// problem (UTF-8) names the display and what is missing.
SystemDesktop OpenX11Desktop();

}  // namespace padex::platform::x11
