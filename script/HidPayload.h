#pragma once
// The raw HID report command 0x2E that the script function hid() sends: the board plays the
// wrapped keyboard, media-keyboard or mouse report to the PC as if a key had been pressed.
#include <cstdint>
#include <optional>
#include <string_view>

#include "device/Protocol.h"

namespace padex::script {

// hid() parses its hex text into an area of this size; a longer text is a wrong length.
inline constexpr size_t kHidScratchBytes = 32;

struct HidCall {
    bool logAutoRelease = false;  // "bAutoRelease" comes first, even for a rejected call
    bool wrongLength = false;     // "HID长度不正确！", nothing sent
    std::optional<device::CommandReport> payload;  // empty: nothing sent
};

// kind and hex are the script's texts up to their first zero byte. A kind naming none of
// KEYBOARD / MEDIAKB / MOUSE (case-sensitive substrings, the later one winning) is silent.
HidCall BuildHidCall(std::string_view kind, std::string_view hex, bool autoRelease);

}  // namespace padex::script
