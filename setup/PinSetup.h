#pragma once
// One pin's assignment as the user gave it (the key and its modifiers, a multimedia usage, a
// mouse action, a string, the lines of a PC-operation list), and the way from it to the
// command the assign button sends: through the same controls picture and the same builder, so
// a setup applied from a file or the command line sends what the window would.
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/Protocol.h"
#include "keys/AssignCommand.h"

namespace padex::setup {

inline constexpr int kMinPin = 1;
inline constexpr int kMaxPin = 11;
// The longest string the board takes: the string page's edit after its unlock, in GBK bytes.
inline constexpr size_t kMaxStringBytes = 18;
// A PC-operation list in a setup: this many lines at most, each of at most this many GBK
// bytes.
inline constexpr size_t kMaxListLines = 1000;
inline constexpr size_t kMaxLineBytes = 4096;
// Mouse amounts: what the amount edits hold (three characters) and a little beyond.
inline constexpr int kMaxMouseAmount = 999;

// cbbIntype's item at start, falling edge: a key entry that names no trigger takes it.
inline constexpr int kDefaultTrigger = 3;

enum class Action { Key, Hid, Media, Mouse, String, PcOperation };

struct PinSetup {
    int pin = 0;  // 1..11
    Action action = Action::Key;
    // Key and Hid: cbbIntype's index 0..5 (low, high, rising, falling, both, disabled); -1
    // none. The other actions carry no trigger bits to the board.
    int trigger = -1;
    // Key: "ctrl", "shift", "alt", "win", in that order, each at most once.
    std::vector<std::string> modifiers;
    std::string key;     // Key: a character (UTF-8), a key name ("enter", "f5"), or empty
    std::string bytes;   // Hid: the hand-typed bytes, "00 00 05 00 00 00 00 00"
    int usage = 0;       // Media: the consumer usage byte 0..255
    std::string button;  // Mouse: "left", "middle", "right"; or empty for a movement
    std::string move;    // Mouse: "up", "down", "left", "right", "wheel-up", "wheel-down"
    int amount = 0;      // Mouse movement
    std::string text;    // String, UTF-8
    std::vector<std::string> lines;  // PcOperation, GBK bytes of each line
    QString time;                    // when the board confirmed it (ISO 8601, UTC); empty in a plan

    bool operator==(const PinSetup&) const = default;
};

// The names used in setup files and on the command line.
std::string_view ActionName(Action action);
std::optional<Action> ActionByName(std::string_view name);
std::string_view TriggerName(int index);  // "" for -1
std::optional<int> TriggerByName(std::string_view name);

// What is wrong with a setup: the field of the pin's entry and a message (UTF-8).
struct Problem {
    std::string field;
    std::string message;
};

// What Button1Click would read from the window to assign this pin; empty, with the problem
// filled in, when the setup names something the window cannot give.
std::optional<keys::AssignControls> ToControls(const PinSetup& pin, Problem* problem);

// The command the window sends for this setup, or a message why there is none (the builder's
// own error, or nothing to send).
struct PinCommand {
    std::optional<device::CommandReport> command;
    Problem problem;  // when there is no command
};
PinCommand BuildPinCommand(const PinSetup& pin);

// What the window assigned, as the user gave it: from the controls it read and the result of
// the builder; lines is the page-4 list (GBK). Empty when nothing is sent.
std::optional<PinSetup> FromControls(const keys::AssignControls& controls,
                                     const keys::AssignResult& result,
                                     const std::vector<std::string>& lines);

// One line of text for a pin, for --show and the window ("3 key ctrl+s, falling").
QString DescribePin(const PinSetup& pin);

}  // namespace padex::setup
