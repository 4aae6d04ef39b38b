#pragma once
// Where the side files live (the per-pin operation lists and the RUNSC and .key markers):
// beside the executable while the user may write its folder (a build tree, an unpacked
// portable copy, the Windows way), otherwise in the user's data folder, since an installed
// program's folder (/usr/bin) takes no files.
#include <QByteArray>
#include <QString>
#include <string>

namespace padex::app {

// Whether this user may make files in dir: the system's own answer for its access rights
// (on Windows a probe file made and removed).
bool UserMayWrite(const QString& dir);

// The rule itself. Both folders end in "/"; the result does.
QString ChooseSideFileDir(const QString& exeDir, bool exeDirWritable, const QString& dataDir);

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

// The folder this process uses, by the rule: ExeDir() if the user may write it, else
// QStandardPaths::AppDataLocation, which is created when create is set.
QString SideFileDir(bool create = true);

}  // namespace padex::app
