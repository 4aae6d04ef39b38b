#pragma once
// Report lengths from a HID report descriptor, counted the way the Windows HID caps count
// them: the longest report of each kind plus one byte for the report ID, which is there even
// when the device numbers no reports (it is then 0). A kind the device has no report of
// has length 0.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace padex::device {

struct ReportLengths {
    uint16_t input = 0;
    uint16_t output = 0;
    uint16_t feature = 0;
    // The descriptor declares report IDs: hidraw then reads them as the first byte; without
    // them it reads the report data alone.
    bool numbered = false;
};

// Null when the descriptor is malformed (an item runs past the end, a Pop without a Push).
std::optional<ReportLengths> ParseReportDescriptor(const uint8_t* data, size_t size);

}  // namespace padex::device
