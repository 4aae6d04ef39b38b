#include "app/SideFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/AppText.h"

#ifdef _WIN32
#include <windows.h>

#include <string>
#else
#include <unistd.h>
#endif

namespace padex::app {

namespace {

QString WithSlash(QString dir) {
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

}  // namespace

bool UserMayWrite(const QString& dir) {
#ifdef _WIN32
    // The attributes say nothing of the folder's access rights (Program Files is not
    // read-only, yet a normal user may not write it): a probe file, made and removed.
    const std::wstring base = QDir::toNativeSeparators(WithSlash(dir)).toStdWString() +
                              L".padex-write-probe-" + std::to_wstring(GetCurrentProcessId());
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::wstring probe = base + L"-" + std::to_wstring(attempt);
        const HANDLE h = CreateFileW(
            probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);  // removes it
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return false;  // another's probe: next name
    }
    return false;
#else
    // The kernel's own answer for this user, read-only mounts included.
    return ::access(QFile::encodeName(dir).constData(), W_OK | X_OK) == 0;
#endif
}

QString ChooseSideFileDir(const QString& exeDir, bool installed, bool exeDirWritable,
                          const QString& dataDir) {
    const bool beside = (exeDirWritable && !installed) || dataDir.isEmpty();
    return WithSlash(beside ? exeDir : dataDir);
}

bool IsInstalledExecutable(const QString& exePath, const QString& installBinDir,
                           const QByteArray& packageFiles) {
    const QString dir = WithSlash(QFileInfo(exePath).path());
    if (!installBinDir.isEmpty() && dir == WithSlash(QDir::cleanPath(installBinDir))) return true;
    const QByteArray path = QFile::encodeName(exePath);
    for (const QByteArray& line : packageFiles.split('\n'))
        if (line == path) return true;
    return false;
}

namespace {

bool RunsInstalled() {
#ifdef _WIN32
    return false;  // the installer's folder is judged by the user's write access alone
#else
    const QString exe = QCoreApplication::applicationFilePath();
#ifdef PADEX_INSTALL_BINDIR
    const QString binDir = QStringLiteral(PADEX_INSTALL_BINDIR);
#else
    const QString binDir;
#endif
    // dpkg's list of the files of this package: the executable is one of them when the
    // package put it there, wherever that is.
    QFile list(QStringLiteral("/var/lib/dpkg/info/padex-config.list"));
    QByteArray files;
    if (list.open(QIODevice::ReadOnly)) files = list.read(1 << 20);
    return IsInstalledExecutable(exe, binDir, files);
#endif
}

}  // namespace

QString SideFileDir(bool create) {
    const QString exeDir = ExeDir();
    const bool installed = RunsInstalled();
    const bool writable = !installed && UserMayWrite(exeDir);
    const QString data =
        writable ? QString() : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString dir = ChooseSideFileDir(exeDir, installed, writable, data);
    if (create && !writable && !data.isEmpty()) QDir().mkpath(dir);
    return dir;
}

#ifdef _WIN32
MarkerFile::MarkerFile(const QString& path)
    : path_(QDir::toNativeSeparators(path).toStdWString()) {}

bool MarkerFile::present() const {
    return !path_.empty() && GetFileAttributesW(path_.c_str()) != INVALID_FILE_ATTRIBUTES;
}
#else
MarkerFile::MarkerFile(const QString& path) : path_(QFile::encodeName(path)) {}

bool MarkerFile::present() const {
    // As QFile::exists: any kind of file, the one a symbolic link names.
    return !path_.isEmpty() && ::access(path_.constData(), F_OK) == 0;
}
#endif

}  // namespace padex::app
