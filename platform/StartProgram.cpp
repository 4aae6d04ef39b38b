#include "platform/StartProgram.h"

#include <QProcess>
#include <QStringList>

#include "base/Gbk.h"

namespace padex::platform {

bool StartProgramDetached(const std::string& commandLine) {
    QStringList words = QProcess::splitCommand(GbkToQString(commandLine));
    if (words.isEmpty()) return false;
    const QString program = words.takeFirst();
    return QProcess::startDetached(program, words);
}

}  // namespace padex::platform
