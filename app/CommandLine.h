#pragma once
// The console commands of the program's options: they run instead of the window and end the
// process with their exit status.
#include <QString>
#include <cstdio>

class QSettings;

namespace padex::app {

// --set-access-code: reads the new code twice, without echo from a terminal, else as two
// lines of the input, and stores its hash. 0 when stored; messages go to err.
int SetAccessCodeCommand(QSettings& settings, std::FILE* in, std::FILE* err);

// The longest line read for a code; a longer one is refused, not cut.
inline constexpr int kMaxAccessCodeLine = 1024;

}  // namespace padex::app
