#pragma once
// Where the side files live (the per-pin operation lists and the RUNSC and .key markers):
// beside the executable while the user may write its folder (a build tree, an unpacked
// portable copy, the Windows way), otherwise in the user's data folder. An installed program
// (its executable in the install prefix's bin folder, or a file of the Debian package) always
// uses the data folder, also when root runs it: /usr/bin takes no files of a user.
#include <QByteArray>
#include <QString>
#include <string>

namespace padex::app {

// Whether this user may make files in dir: the system's own answer for its access rights
// (on Windows a probe file made and removed).
bool UserMayWrite(const QString& dir);

// The rule itself. Both folders end in "/"; the result does.
QString ChooseSideFileDir(const QString& exeDir, bool installed, bool exeDirWritable,
                          const QString& dataDir);

// Whether the executable at exePath is an installed one: its folder is installBinDir (the
// install prefix's bin folder, "/" at the end or not), or the package list packageFiles (the
// text of the package manager's file list of this package, one path a line) names it.
bool IsInstalledExecutable(const QString& exePath, const QString& installBinDir,
                           const QByteArray& packageFiles);

// A marker file (RUNSC, .key) whose presence switches a mode. Asked at every report, so that
// creating or deleting the marker takes effect at once: the path is encoded once and the
// question is one system call.
class MarkerFile {
public:
    MarkerFile() = default;
    explicit MarkerFile(const QString& path);
    bool present() const;

private:
#ifdef _WIN32
    std::wstring path_;
#else
    QByteArray path_;
#endif
};

// The folder this process uses, by the rule: ExeDir() if the program is not installed and
// the user may write it, else QStandardPaths::AppDataLocation, which is created when create
// is set.
QString SideFileDir(bool create = true);

}  // namespace padex::app
