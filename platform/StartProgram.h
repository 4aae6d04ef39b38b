#pragma once
// Starting a program from an operation line's command line, shared by the backends that have
// no native call for it.
#include <string>

namespace padex::platform {

// Splits the command line (GBK bytes) the way a shell would quote words, but runs no shell:
// the first word is the program (looked up in PATH when it has no slash), the rest are its
// arguments. An unquoted program path may hold blanks: the longest leading run of words
// that names an executable file is taken as the program. The program runs detached;
// returns whether it started.
bool StartProgramDetached(const std::string& commandLine);

}  // namespace padex::platform
