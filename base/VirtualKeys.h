#pragma once
// Windows virtual-key codes: the keys of every operation line, log line and desktop call, on
// every system (each backend maps them to its own keys), and of the board's own key lines.
// Also the shift state that Windows' character-to-key lookup puts in the high byte beside the
// code: bits of a different kind, named apart (kShift is the key, kShiftBit the bit).
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace padex::vk {

inline constexpr uint8_t kCancel = 0x03;
inline constexpr uint8_t kBack = 0x08;  // Backspace
inline constexpr uint8_t kTab = 0x09;
inline constexpr uint8_t kClear = 0x0C;
inline constexpr uint8_t kReturn = 0x0D;
inline constexpr uint8_t kShift = 0x10;    // either Shift
inline constexpr uint8_t kControl = 0x11;  // either Ctrl
inline constexpr uint8_t kMenu = 0x12;     // either Alt
inline constexpr uint8_t kPause = 0x13;
inline constexpr uint8_t kCapital = 0x14;  // Caps Lock
inline constexpr uint8_t kEscape = 0x1B;
inline constexpr uint8_t kSpace = 0x20;
inline constexpr uint8_t kPrior = 0x21;  // Page Up
inline constexpr uint8_t kNext = 0x22;   // Page Down
inline constexpr uint8_t kEnd = 0x23;
inline constexpr uint8_t kHome = 0x24;
inline constexpr uint8_t kLeft = 0x25;
inline constexpr uint8_t kUp = 0x26;
inline constexpr uint8_t kRight = 0x27;
inline constexpr uint8_t kDown = 0x28;
inline constexpr uint8_t kSelect = 0x29;
inline constexpr uint8_t kPrint = 0x2A;
inline constexpr uint8_t kExecute = 0x2B;
inline constexpr uint8_t kSnapshot = 0x2C;  // Print Screen
inline constexpr uint8_t kInsert = 0x2D;
inline constexpr uint8_t kDelete = 0x2E;
inline constexpr uint8_t k0 = 0x30;  // the digit row: '0' to '9'
inline constexpr uint8_t k9 = 0x39;
inline constexpr uint8_t kA = 0x41;  // the letters: 'A' to 'Z'
inline constexpr uint8_t kZ = 0x5A;
inline constexpr uint8_t kLWin = 0x5B;
inline constexpr uint8_t kRWin = 0x5C;
inline constexpr uint8_t kApps = 0x5D;  // the context-menu key
inline constexpr uint8_t kNumpad0 = 0x60;
inline constexpr uint8_t kNumpad9 = 0x69;
inline constexpr uint8_t kMultiply = 0x6A;  // the keypad's operators from here to kDivide
inline constexpr uint8_t kAdd = 0x6B;
inline constexpr uint8_t kSeparator = 0x6C;
inline constexpr uint8_t kSubtract = 0x6D;
inline constexpr uint8_t kDecimal = 0x6E;
inline constexpr uint8_t kDivide = 0x6F;
inline constexpr uint8_t kF1 = 0x70;
inline constexpr uint8_t kF2 = 0x71;
inline constexpr uint8_t kF3 = 0x72;
inline constexpr uint8_t kF4 = 0x73;
inline constexpr uint8_t kF5 = 0x74;
inline constexpr uint8_t kF6 = 0x75;
inline constexpr uint8_t kF7 = 0x76;
inline constexpr uint8_t kF8 = 0x77;
inline constexpr uint8_t kF9 = 0x78;
inline constexpr uint8_t kF10 = 0x79;
inline constexpr uint8_t kF11 = 0x7A;
inline constexpr uint8_t kF12 = 0x7B;
inline constexpr uint8_t kF24 = 0x87;
inline constexpr uint8_t kNumLock = 0x90;
inline constexpr uint8_t kScroll = 0x91;  // Scroll Lock
inline constexpr uint8_t kLShift = 0xA0;
inline constexpr uint8_t kRShift = 0xA1;
inline constexpr uint8_t kLControl = 0xA2;
inline constexpr uint8_t kRControl = 0xA3;
inline constexpr uint8_t kLMenu = 0xA4;
inline constexpr uint8_t kRMenu = 0xA5;
// The OEM keys, by the character each types on a US keyboard (unshifted, shifted).
inline constexpr uint8_t kOem1 = 0xBA;       // ; :
inline constexpr uint8_t kOemPlus = 0xBB;    // = +
inline constexpr uint8_t kOemComma = 0xBC;   // , <
inline constexpr uint8_t kOemMinus = 0xBD;   // - _
inline constexpr uint8_t kOemPeriod = 0xBE;  // . >
inline constexpr uint8_t kOem2 = 0xBF;       // / ?
inline constexpr uint8_t kOem3 = 0xC0;       // ` ~
inline constexpr uint8_t kOem4 = 0xDB;       // [ {
inline constexpr uint8_t kOem5 = 0xDC;       // \ |
inline constexpr uint8_t kOem6 = 0xDD;       // ] }
inline constexpr uint8_t kOem7 = 0xDE;       // ' "
inline constexpr uint8_t kOem8 = 0xDF;       // none on a US keyboard
inline constexpr uint8_t kOem102 = 0xE2;     // the 102nd key, left of Z: < >

// The digit-row key of a digit 0 to 9, the key of a letter, function key n (1 to 24).
constexpr uint8_t Digit(int digit) { return uint8_t(k0 + digit); }
constexpr uint8_t Letter(char upperCase) { return uint8_t(kA + (upperCase - 'A')); }
constexpr uint8_t Numpad(int digit) { return uint8_t(kNumpad0 + digit); }
constexpr uint8_t F(int n) { return uint8_t(kF1 + n - 1); }

constexpr bool IsDigit(uint8_t key) { return key >= k0 && key <= k9; }
constexpr bool IsLetter(uint8_t key) { return key >= kA && key <= kZ; }

// The shift state beside a key in the high byte of a character's key (VkKeyScan): the
// modifiers that type the character with it. AltGr is Ctrl and Alt together.
inline constexpr int kShiftBit = 1;
inline constexpr int kCtrlBit = 2;
inline constexpr int kAltBit = 4;

// What the digit row types shifted on a US keyboard, from the 0 key to the 9 key.
inline constexpr std::string_view kUsShiftedDigits = ")!@#$%^&*(";

// The OEM keys with what they type on a US keyboard, unshifted then shifted.
inline constexpr std::array<std::pair<uint8_t, std::string_view>, 11> kUsOemCharacters{{
    {kOem1, ";:"},
    {kOemPlus, "=+"},
    {kOemComma, ",<"},
    {kOemMinus, "-_"},
    {kOemPeriod, ".>"},
    {kOem2, "/?"},
    {kOem3, "`~"},
    {kOem4, "[{"},
    {kOem5, "\\|"},
    {kOem6, "]}"},
    {kOem7, "'\""},
}};

// The key of a US keyboard that types the character (either case, shifted or not); 0 for none.
constexpr uint8_t UsKeyOfCharacter(uint32_t c) {
    if (c >= 'a' && c <= 'z') return Letter(char(c - 'a' + 'A'));
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') return uint8_t(c);
    if (c >= 0x80) return 0;
    if (const size_t i = kUsShiftedDigits.find(char(c)); i != std::string_view::npos)
        return Digit(int(i));
    for (const auto& [key, chars] : kUsOemCharacters)
        if (chars.find(char(c)) != std::string_view::npos) return key;
    return 0;
}

}  // namespace padex::vk
