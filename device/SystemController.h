#pragma once
// The boards of this system: the Win32 HID backend on Windows, hidapi over hidraw elsewhere.
#include <memory>

#include "device/HidController.h"

namespace padex::device {

std::unique_ptr<HidController> CreateSystemController();

}  // namespace padex::device
