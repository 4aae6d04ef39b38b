#pragma once
// Small helpers of the application shell: the application title, log time stamps, the build
// date and the folder of side files.
#include <QDateTime>
#include <QString>

namespace padex::app {

inline const QString kAppTitle = QStringLiteral("USB按键配置软件");

// The locale's short date, a blank, the locale's long time; at exactly 00:00:00 the date
// alone.
QString NowText(const QDateTime& at);
// A QLocale time format without its time-zone name ("t"), brackets and blanks around it.
QString WithoutTimeZone(const QString& format);
QString NowText();

// "%d-%02d-%02d" from a compile-date text such as "Jul  9 2021"; empty when the text is not
// such a date.
QString BuildDateText(const char* compileDate);
QString BuildDateText();

// The grey hint of the empty device list: no board found, or boards attached that may not
// be opened and how to mend that.
QString DeviceListHint(int inaccessibleBoards);

// The folder of the running executable, taken from its own path, ending in "/".
QString ExeDir();

// The executable's file name: the demo build and the product keep apart (their read-ID
// channel, their autostart entry).
QString ProgramName();

}  // namespace padex::app
