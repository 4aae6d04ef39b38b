#include "platform/Outcomes.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "base/Gbk.h"
#include "base/Translate.h"
#include "platform/StartProgram.h"

namespace padex::platform {

Outcome StartProgramOutcome(const std::string& commandLine) {
    if (StartProgramDetached(commandLine)) return Performed();
    const QStringList words = QProcess::splitCommand(GbkToQString(commandLine));
    if (words.isEmpty()) return NotPerformed(Tr("Outcomes", "命令行为空"));
    // The first word is what was looked for (an unquoted path with blanks is tried in parts,
    // and none of them started either).
    const QString program = words.front();
    const bool found = program.contains(QLatin1Char('/'))
                           ? QFileInfo(program).isFile()
                           : !QStandardPaths::findExecutable(program).isEmpty();
    const std::string name = program.toStdString();
    if (!found) return NotPerformed(Tr("Outcomes", "找不到程序 ") + name);
    return NotPerformed(Tr("Outcomes", "程序无法启动 ") + name);
}

std::string NoKeyReason(uint8_t virtualKey) {
    return Tr("Outcomes", "键盘上没有虚拟键 ") + std::to_string(virtualKey);
}

std::string OutsideScreensReason(int x, int y) {
    return Tr("Outcomes", "坐标不在任何屏幕上：") + std::to_string(x) + "," + std::to_string(y);
}

}  // namespace padex::platform
