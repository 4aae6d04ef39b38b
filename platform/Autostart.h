#pragma once
// Starting with the user's desktop session, since a pin's PC operations are performed only
// while the program runs: an XDG autostart entry ($XDG_CONFIG_HOME/autostart, normally
// ~/.config/autostart), on Windows a value under the user's Run key.
#include <QString>

namespace padex::platform {

// The Exec value of a desktop entry that runs exePath with no argument: the path as it
// stands, or quoted and escaped as the desktop-entry format asks where it holds a reserved
// character. Empty for a path that no entry can name (a line break in it).
QString DesktopExecValue(const QString& exePath);

// The autostart entry's whole text for the program at exePath; empty where DesktopExecValue is.
QString AutostartEntryText(const QString& exePath, const QString& name);

// Writes (on) or removes (off) the entry of programName for the executable exePath. where
// names the file or the registry value; problem says why it failed. Removing an entry that
// is not there succeeds.
bool SetAutostart(bool on, const QString& programName, const QString& exePath, QString* where,
                  QString* problem);

// Whether programName's entry is there now.
bool AutostartEnabled(const QString& programName);

}  // namespace padex::platform
