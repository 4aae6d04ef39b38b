#pragma once
// The program's options. Without any it starts the window; a console command runs instead
// of the window and ends the process with its exit status.
#include <QString>
#include <QStringList>
#include <cstdio>

class QSettings;

namespace padex::app {

struct CommandLine {
    bool setAccessCode = false;  // --set-access-code
    bool help = false;
    bool version = false;
    QString helpText;
    QString error;  // an unknown option or a missing value; empty when the line is fine
};

// arguments[0] is the program. Qt's own options (-platform ...) are unknown here: the window's
// command line is checked again once the application object has taken them out.
CommandLine ParseCommandLine(const QStringList& arguments);
QStringList ArgumentsOf(int argc, char** argv);

// --set-access-code: reads the new code twice, without echo from a terminal, else as two
// lines of the input, and stores its hash. 0 when stored; messages go to err.
int SetAccessCodeCommand(QSettings& settings, std::FILE* in, std::FILE* err);

// The longest line read for a code; a longer one is refused, not cut.
inline constexpr int kMaxAccessCodeLine = 1024;

}  // namespace padex::app
