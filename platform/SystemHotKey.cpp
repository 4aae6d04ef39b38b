#include "platform/HotKey.h"

#ifdef _WIN32
#include "platform/win32/Win32HotKey.h"
#else
#include "platform/x11/X11HotKey.h"
#endif

namespace padex::platform {

std::unique_ptr<HotKey> CreateSystemHotKey() {
#ifdef _WIN32
    return std::make_unique<win32::Win32HotKey>();
#else
    return std::make_unique<x11::X11HotKey>();
#endif
}

}  // namespace padex::platform
