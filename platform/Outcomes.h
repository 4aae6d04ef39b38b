#pragma once
// The reasons every backend gives alike when an action is not performed.
#include <cstdint>
#include <string>

#include "platform/Desktop.h"

namespace padex::platform {

// Starts the program as StartProgramDetached does; when it does not start, says why: an
// empty line, a program that is not there, or one that is there and would not start.
Outcome StartProgramOutcome(const std::string& commandLine);

// The keyboard has no key the virtual key names.
std::string NoKeyReason(uint8_t virtualKey);

// The point lies on no screen the desktop shows (a move there would stop at an edge).
std::string OutsideScreensReason(int x, int y);

}  // namespace padex::platform
