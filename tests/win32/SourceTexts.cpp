// The Qt-free build of the Windows code: no translator, every text its Chinese source.
#include "base/Translate.h"

namespace padex {

std::string Tr(const char*, const char* source, const char*) { return source; }

}  // namespace padex
