#pragma once
// The texts the window starts with: the trigger-mode help, the sample script and the four
// lines of the operation list.
#include <QString>
#include <string>
#include <vector>

namespace padex::app {

QString InitialMemo2Text();
QString InitialScriptText();                       // lines joined by CR LF
std::vector<std::string> InitialOperationLines();  // GBK bytes

}  // namespace padex::app
