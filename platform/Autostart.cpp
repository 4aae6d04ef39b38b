/*
 * Turns starting at login on or off for one program. On Windows SetAutostart writes or removes a
 * registry value; elsewhere it writes or removes a .desktop file, whose text comes from
 * AutostartEntryText and its command from DesktopExecValue. An empty string from the latter passes
 * up as a refusal, before anything on disk is touched. No state is kept here: AutostartEnabled
 * asks the system at each call.
 */
#include "platform/Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace padex::platform {

QString DesktopExecValue(const QString& exePath) {
    if (exePath.isEmpty() || exePath.contains(QLatin1Char('\n')) ||
        exePath.contains(QLatin1Char('\r')))
        return {};
    static const QString kReserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    bool quote = false;
    for (const QChar c : exePath) quote = quote || kReserved.contains(c);
    QString arg;
    if (!quote) {
        arg = exePath;
    } else {
        // Inside the quotes these four characters need a backslash of their own, so a$b becomes
        // "a\$b" here.
        arg += QLatin1Char('"');
        for (const QChar c : exePath) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\'))
                arg += QLatin1Char('\\');
            arg += c;
        }
        arg += QLatin1Char('"');
    }
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));  // a field code otherwise
    // The value is a string of the format, whose own escape is the backslash.
    arg.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return arg;
}

QString AutostartEntryText(const QString& exePath, const QString& name) {
    const QString exec = DesktopExecValue(exePath);
    if (exec.isEmpty()) return {};
    // The two-argument arg() fills both places in one pass, so a %2 inside name stays text and is
    // not replaced by exec.
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=%1\n"
               "Exec=%2\n"
               "Icon=padex-config\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(name, exec);
}

#ifdef _WIN32
namespace {
const QString kRunKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
}

bool SetAutostart(bool on, const QString& programName, const QString& exePath, QString* where,
                  QString* problem) {
    QSettings run(kRunKey, QSettings::NativeFormat);
    if (where) *where = kRunKey + QLatin1Char('\\') + programName;
    // The quotes keep a path with blanks in one piece when the value is read as a command line.
    if (on)
        run.setValue(programName,
                     QLatin1Char('"') + QDir::toNativeSeparators(exePath) + QLatin1Char('"'));
    else
        run.remove(programName);
    // Writes the change out now, so that status() below reports its result.
    run.sync();
    if (run.status() == QSettings::NoError) return true;
    if (problem) *problem = QStringLiteral("the registry refused the change");
    return false;
}

bool AutostartEnabled(const QString& programName) {
    return QSettings(kRunKey, QSettings::NativeFormat).contains(programName);
}
#else
namespace {
QString EntryPath(const QString& programName) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + programName + QStringLiteral(".desktop");
}
}  // namespace

bool SetAutostart(bool on, const QString& programName, const QString& exePath, QString* where,
                  QString* problem) {
    const QString path = EntryPath(programName);
    if (where) *where = path;
    if (!on) {
        // An entry already absent counts as removed, so switching off twice succeeds.
        if (!QFile::exists(path) || QFile::remove(path)) return true;
        if (problem) *problem = QFile(path).errorString();
        return false;
    }
    const QString text = AutostartEntryText(exePath, QStringLiteral("PADEX Config"));
    if (text.isEmpty()) {
        if (problem) *problem = QStringLiteral("the program's path cannot be named in an entry");
        return false;
    }
    // The result is not checked here: without the folder the open below fails and reports it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Writes to a temporary file that commit() renames into place, so a failed write leaves an
    // earlier entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        if (problem) *problem = file.errorString();
        return false;
    }
    return true;
}

// Presence alone decides; the Exec path inside the file is not compared.
bool AutostartEnabled(const QString& programName) { return QFile::exists(EntryPath(programName)); }
#endif

}  // namespace padex::platform
