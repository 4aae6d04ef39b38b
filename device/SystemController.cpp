/*
 * Picks the HID backend at compile time, Win32HidController under _WIN32 and HidapiController
 * otherwise; the caller owns the result.
 */
#include "device/SystemController.h"

#ifdef _WIN32
#include "device/win32/Win32HidController.h"
#else
#include "device/HidapiController.h"
#endif

namespace padex::device {

std::unique_ptr<HidController> CreateSystemController() {
#ifdef _WIN32
    return std::make_unique<Win32HidController>();
#else
    return std::make_unique<HidapiController>();
#endif
}

}  // namespace padex::device
