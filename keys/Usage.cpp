#include "keys/Usage.h"

#include <array>

namespace padex::keys {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 16;
}

size_t ParseHexBytes(std::string_view text, uint8_t* out, size_t room) {
    size_t i = 0;
    size_t n = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ' || c == '-' || c == '_' || c == ':') {
            ++i;
            continue;
        }
        if (i + 1 == text.size()) break;  // a lone trailing digit
        // The second digit is taken as it comes, separators included.
        if (n < room)
            out[n] = static_cast<uint8_t>(16 * HexDigitValue(c) + HexDigitValue(text[i + 1]));
        ++n;
        i += 2;
    }
    return n;
}

namespace {

// Printable characters other than letters and 1..9; Shift characters are ShiftFlag plus the
// usage of the key that bears them on a US keyboard.
constexpr std::array<uint8_t, 128> MakeCharTable() {
    std::array<uint8_t, 128> t{};
    for (auto& u : t) u = NoUsage;
    t['\n'] = 0x28;
    t[' '] = 0x2C;
    t['!'] = 0x9E;
    t['"'] = 0xB4;
    t['#'] = 0xA0;
    t['$'] = 0xA1;
    t['%'] = 0xA2;
    t['&'] = 0xA4;
    t['\''] = 0x34;
    t['('] = 0xA6;
    t[')'] = 0xA7;
    t['*'] = 0xA5;
    t['+'] = 0xAE;
    t[','] = 0x36;
    t['-'] = 0x2D;
    t['.'] = 0x37;
    t['/'] = 0x38;
    t['0'] = 0x27;
    t[':'] = 0xB3;
    t[';'] = 0x33;
    t['<'] = 0xB6;
    t['='] = 0x2E;
    t['>'] = 0xB7;
    t['?'] = 0xB8;
    t['@'] = 0x9F;
    t['['] = 0x2F;
    t['\\'] = 0x31;
    t[']'] = 0x30;
    t['^'] = 0xA3;
    t['_'] = 0xAD;
    t['`'] = 0x35;
    t['{'] = 0xAF;
    t['|'] = 0xB1;
    t['}'] = 0xB0;
    // The tilde sits on the grave-accent key with Shift, like every other Shift character.
    t['~'] = ShiftFlag | 0x35;
    return t;
}

constexpr std::array<uint8_t, 128> kCharTable = MakeCharTable();

}  // namespace

uint8_t CharToUsage(std::string_view text, std::string_view edtInputText) {
    if (text.empty()) text = edtInputText;
    // Only ASCII letters are upper-cased: a byte from 0x80 up is half of a GBK character.
    unsigned char c = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 0x3D);
    if (c >= '1' && c <= '9') return static_cast<uint8_t>(c - 0x13);
    if (c < kCharTable.size()) return kCharTable[c];
    return NoUsage;
}

uint8_t SpecialKeyUsage(int index) {
    // Items: 无, 回车, ESC, Delete, Backspace, Insert, Home, End, Prtsc, Power, 空格, Tab,
    // 上一页, 下一页, 左, 右, 上, 下.
    static constexpr std::array<uint8_t, 18> kTable = {NoUsage, 0x28, 0x29, 0x4C, 0x2A, 0x49,
                                                       0x4A,    0x4D, 0x46, 0x66, 0x2C, 0x2B,
                                                       0x4B,    0x4E, 0x50, 0x4F, 0x52, 0x51};
    if (index < 0 || index >= int(kTable.size())) return NoUsage;
    return kTable[size_t(index)];
}

uint8_t FnKeyUsage(int index) {
    if (index < 1 || index > 12) return NoUsage;
    return static_cast<uint8_t>(0x39 + index);
}

uint8_t MultimediaUsage(int index) {
    // Mute, Vol-, Vol+, Next, Previous, Stop, Play/Pause, Fast Forward, Rewind.
    static constexpr std::array<uint8_t, 9> kTable = {0xE2, 0xEA, 0xE9, 0xB5, 0xB6,
                                                      0xB7, 0xCD, 0xB3, 0xB4};
    if (index < 0 || index >= int(kTable.size())) return NoUsage;
    return kTable[size_t(index)];
}

}  // namespace padex::keys
