#pragma once
// The board's wire protocol: 64-byte commands behind a report-ID byte, and the decoding of
// its input reports into what the window shows.
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace padex::device {

using CommandReport = std::array<uint8_t, 64>;
using OutputFrame = std::array<uint8_t, 65>;

inline constexpr uint16_t kBoardVendorId = 0x5131;
inline constexpr uint16_t kBoardProductId = 0x2019;
inline constexpr uint16_t kMinOutputReportLength = 64;

// Command templates: every byte not named is 0.
CommandReport ReadDeviceIdTemplate();    // 22 00 00 22
CommandReport ReadKeyCodeTemplate();     // 11 00 00 11 (byte 1: pin, filled by the caller)
CommandReport RebootTemplate();          // 25 00 00 25
CommandReport BootTemplate();            // 26 00 00 22
CommandReport LedTemplate();             // 30 07 00 22
CommandReport FactoryDefaultTemplate();  // 27 00 00 27
CommandReport FirmwareUpdateTemplate();  // 26 00 00 26

// Frame byte 0 is the report ID 0x00; the first min(count, 64) command bytes follow.
OutputFrame FrameReport(const uint8_t* command, size_t count);

// "W %02X  " with frame byte 0, then "%02X " for frame bytes 1 .. written-1.
std::string WriteTrace(const uint8_t* frame, int written);
// "R %02X  " with the report ID, then "%02X " for each data byte.
std::string ReadTrace(uint8_t reportId, const uint8_t* data, size_t size);

// What one reply asks of the window, in the order the window applies it: set the device
// ID text, write the log lines, change the pin selection, then run a pin's operations.
struct ReplyEffect {
    std::optional<QString> deviceIdText;  // edtDevid
    std::vector<QString> logLines;
    std::optional<int> pinIndex;  // cbbPIN item; -1 clears the selection
    std::optional<int> runPin;    // reply 0x24: RunPinOperations(n)
};

// The board's answer to read device ID as Data (the bytes after the report ID): the ID least
// significant byte first in bytes 4 to 7, the board-information mark 8A 99 in 14 and 15,
// the version one hex digit per byte, lowest first, in 16 to 19, the board type in 21. The
// simulated board and the rig's firmware stand-in answer with it.
std::array<uint8_t, 64> DeviceIdReplyData(uint32_t id, uint16_t version, uint8_t boardType);

// Decodes one DeviceReply. Bytes beyond size read as 0, so a short report never reads past
// what the board sent.
ReplyEffect DecodeReply(const uint8_t* data, size_t size);

}  // namespace padex::device
