#pragma once
// A user-interface text below the window, where texts travel as UTF-8 std::string. The
// Chinese text is the source; the English variant is its translation
// (translations/padex-config_en.ts), which the translator installed at start supplies.
// Qt-free in its interface: the Windows backend's code is also built and tested without Qt.
// lupdate reads Tr as QCoreApplication::translate (tools/update-translations.sh).
#include <string>

namespace padex {

// `source` (UTF-8) as this process shows it: its translation in `context`, else itself.
// `disambiguation` tells apart two uses of one source that translate differently.
std::string Tr(const char* context, const char* source, const char* disambiguation = nullptr);

}  // namespace padex
