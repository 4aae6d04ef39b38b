#include "platform/StartProgram.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include "base/Gbk.h"

namespace padex::platform {

namespace {

bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

bool NamesProgram(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// No file name is longer than this (the longest path Linux and Windows take): a longer run
// of words is not looked up at all.
constexpr qsizetype kMaxPathLength = 32767;

// An unquoted command line whose program path holds blanks: the longest leading run of
// blank-separated words that names an executable file is the program, as the Windows start
// call resolves it. The position after it, or -1 when no such run names one. Linear in the
// line's length: only runs that could be a path are looked up.
qsizetype ProgramEnd(const QString& line) {
    for (qsizetype end = line.size(); end > 0;) {
        if (end <= kMaxPathLength && !IsBlank(line[end - 1]) && NamesProgram(line.left(end)))
            return end;
        // On to the end of the previous word.
        while (end > 0 && !IsBlank(line[end - 1])) --end;
        while (end > 0 && IsBlank(line[end - 1])) --end;
    }
    return -1;
}

}  // namespace

bool StartProgramDetached(const std::string& commandLine) {
    QString line = GbkToQString(commandLine);
    qsizetype start = 0;
    while (start < line.size() && IsBlank(line[start])) ++start;
    line.remove(0, start);
    if (!line.startsWith(QLatin1Char('"'))) {
        if (const qsizetype end = ProgramEnd(line); end > 0)
            return QProcess::startDetached(line.left(end), QProcess::splitCommand(line.mid(end)));
    }
    QStringList words = QProcess::splitCommand(line);
    if (words.isEmpty()) return false;
    const QString program = words.takeFirst();
    return QProcess::startDetached(program, words);
}

}  // namespace padex::platform
