/*
 * Walks a HID report descriptor item by item and totals the bits that each report ID carries as
 * input, output and feature. Global items change a running state, which Push and Pop save and
 * restore; a main item adds size times count from that state to the map of its kind. At the end
 * Length turns each map into the byte length of its longest report.
 */
#include "device/ReportDescriptor.h"

#include <algorithm>
#include <map>
#include <vector>

namespace padex::device {

namespace {

// Persists from one main item to the next, so a single Report Size can serve several fields. Push
// and Pop copy it whole, report ID included.
struct Globals {
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint8_t reportId = 0;
};

enum ItemType : uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };

// Main item tags.
constexpr uint8_t kInput = 0x8, kOutput = 0x9, kFeature = 0xB;
// Global item tags.
constexpr uint8_t kReportSize = 0x7, kReportId = 0x8, kReportCount = 0x9, kPush = 0xA, kPop = 0xB;

// Rounds each report up to whole bytes and adds the ID byte: 512 bits give 64, so the result is
// 65. Without the check for an empty map, a kind with no report would get length 1.
uint16_t Length(const std::map<uint8_t, uint64_t>& bitsById) {
    uint64_t longest = 0;
    for (const auto& [id, bits] : bitsById) longest = std::max(longest, (bits + 7) / 8);
    if (bitsById.empty()) return 0;
    return uint16_t(std::min<uint64_t>(longest + 1, 0xFFFF));
}

}  // namespace

std::optional<ReportLengths> ParseReportDescriptor(const uint8_t* data, size_t size) {
    Globals globals;
    std::vector<Globals> stack;
    // Bits per report ID, one map per main item kind.
    std::map<uint8_t, uint64_t> input, output, feature;
    // Kept out of Globals so that a Pop cannot take it back once a Report ID item was seen.
    bool numbered = false;
    size_t pos = 0;
    while (pos < size) {
        const uint8_t prefix = data[pos];
        if (prefix == 0xFE) {  // long item: size byte, tag byte, data; carries nothing we need
            if (pos + 2 >= size) return std::nullopt;
            const size_t length = data[pos + 1];
            if (pos + 3 + length > size) return std::nullopt;
            pos += 3 + length;
            continue;
        }
        // The two low bits code 0, 1, 2 or 4 data bytes. For 95 40 the prefix 0x95 gives length 1,
        // type 1 (global) and tag 9, so the report count becomes 0x40, or 64.
        const size_t length = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (pos + 1 + length > size) return std::nullopt;
        uint32_t value = 0;
        for (size_t i = 0; i < length; ++i) value |= uint32_t(data[pos + 1 + i]) << (8 * i);
        const uint8_t type = (prefix >> 2) & 3;
        const uint8_t tag = prefix >> 4;
        pos += 1 + length;

        if (type == kGlobal) {
            switch (tag) {
                case kReportSize:
                    globals.reportSize = value;
                    break;
                case kReportCount:
                    globals.reportCount = value;
                    break;
                case kReportId:
                    globals.reportId = uint8_t(value);
                    numbered = true;
                    break;
                case kPush:
                    stack.push_back(globals);
                    break;
                case kPop:
                    if (stack.empty()) return std::nullopt;
                    globals = stack.back();
                    stack.pop_back();
                    break;
                default:
                    break;
            }
        } else if (type == kMain) {
            // Capped so that the sums below cannot wrap; no real report comes near it.
            const uint64_t bits =
                std::min<uint64_t>(uint64_t(globals.reportSize) * globals.reportCount, 1u << 24);
            switch (tag) {
                // Fields with the same ID add up, as they travel in one report.
                case kInput:
                    input[globals.reportId] += bits;
                    break;
                case kOutput:
                    output[globals.reportId] += bits;
                    break;
                case kFeature:
                    feature[globals.reportId] += bits;
                    break;
                default:
                    break;  // collections carry no report bits
            }
        }
    }
    return ReportLengths{Length(input), Length(output), Length(feature), numbered};
}

}  // namespace padex::device
