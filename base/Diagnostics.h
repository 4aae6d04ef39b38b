#pragma once
// Diagnostics for a developer, not the owner (whose record is the activity log): one logging
// category per subsystem, so that QT_LOGGING_RULES (for example "padex.device.warning=false")
// chooses what reaches the terminal or the journal. Output the user asked for (--help, the
// setup commands' answers) goes to stdout and stderr as ever.
#include <QLoggingCategory>

namespace padex {

Q_DECLARE_LOGGING_CATEGORY(lcDevice)  // "padex.device": the board link (hidapi, udev, I/O)
Q_DECLARE_LOGGING_CATEGORY(lcScript)  // "padex.script": the Lua host

}  // namespace padex
