#pragma once
// HID usage codes for what the user picks on the window: characters, the special-key and
// function-key groups, the multimedia group, and hand-typed hex byte text.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace padex::keys {

// Bit 7 of a keyboard usage byte: the board presses Shift together with the key.
inline constexpr uint8_t ShiftFlag = 0x80;
// No key. A sentinel for callers; what reaches the board is their business.
inline constexpr uint8_t NoUsage = 255;

// 0..15 for a hex digit of either case, 16 for anything else.
int HexDigitValue(char c);

// Reads hex byte pairs, skipping blanks, '-', '_' and ':' where a pair would start; a lone
// trailing digit is dropped and a non-hex character counts as 16 (no validation). Returns
// the number of pairs in the text; only the first `room` of them are stored at out[0..],
// so a caller with a fixed area can tell that the text held more.
size_t ParseHexBytes(std::string_view text, uint8_t* out, size_t room);

// Usage of the first character of text (GBK bytes); an empty text falls back to the text of
// edtInput. Letters count without Shift ("a" and "A" are both 0x04); characters a US
// keyboard types with Shift carry ShiftFlag.
uint8_t CharToUsage(std::string_view text, std::string_view edtInputText);

// Item index of RadioGroup1 ("特殊按键"); -1 when none.
uint8_t SpecialKeyUsage(int index);
// Item index of rgfn: 1..12 are F1..F12.
uint8_t FnKeyUsage(int index);
// Item index of rgmm: the low byte of a Consumer-page usage.
uint8_t MultimediaUsage(int index);

}  // namespace padex::keys
