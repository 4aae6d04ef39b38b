#pragma once
#include <QIcon>

namespace padex::app {

// The one icon of the main window, the taskbar and the tray, drawn from the SVG file that
// is also installed as the desktop's icon, at the sizes desktops ask for.
QIcon AppIcon();

}  // namespace padex::app
