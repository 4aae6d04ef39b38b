#pragma once
#include <QIcon>

namespace padex::app {

// The one icon of the main window, the taskbar and the tray: a key cap with the board's
// initial, drawn at the sizes desktops ask for.
QIcon AppIcon();

}  // namespace padex::app
