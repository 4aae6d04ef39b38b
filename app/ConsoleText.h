#pragma once
// Text of the command-line options on the user's terminal. On Windows the program is a GUI
// executable, which starts without a console: it takes its parent's (cmd.exe, PowerShell) and
// writes UTF-16 to it, so that no code page stands between the text and the screen; output
// sent to a file or a pipe is UTF-8. Elsewhere text goes out in the locale's encoding.
#include <QString>
#include <cstdio>
#include <optional>

namespace padex::app {

// Windows: where the standard handles lead nowhere, attaches to the parent process's console
// (if it has one) and opens them on it; handles redirected to a file or a pipe are kept.
// Elsewhere nothing.
void UseParentConsole();

void WriteText(std::FILE* out, const QString& text);

// Whether in is a terminal or console the user types into.
bool IsTerminal(std::FILE* in);

// Windows: whether in is a console, read as UTF-16 by ReadConsoleLine rather than as bytes
// of a code page. Elsewhere false.
bool IsConsoleInput(std::FILE* in);

// One line typed into the console of in, without its line end, at most maxChars characters
// (a longer line is read to its end and refused: no value, tooLong set). No value either when
// the input ended.
std::optional<QString> ReadConsoleLine(std::FILE* in, int maxChars, bool& tooLong);

}  // namespace padex::app
