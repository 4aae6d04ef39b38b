/*
 * Parses in one pass: blanks, sign, base prefix, then digits gathered in 64 bits so that the range
 * can be checked before narrowing. StrToInt wraps the optional result and throws instead.
 */
#include "base/StrToInt.h"

#include "base/Gbk.h"

namespace padex {

std::optional<int32_t> TryStrToInt(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int base = 10;
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Rejects text without digits, such as "", "-" or "0x".
    if (i >= s.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        // Checked after each digit, so value cannot overflow 64 bits. Decimal may reach 2147483648
        // here because "-2147483648" is valid; the check after negation rejects it without the
        // minus.
        value = value * base + d;
        // Hex may spell the full 32-bit pattern (0xFFFFFFFF is -1); decimal must fit.
        if (value > (base == 16 ? int64_t(0xFFFFFFFF) : int64_t(INT32_MAX) + 1))
            return std::nullopt;
    }
    if (base == 16) {
        int32_t v = static_cast<int32_t>(static_cast<uint32_t>(value));
        // Negated as unsigned, which wraps: "-$FFFFFFFF" gives 1, and "-$80000000" stays INT32_MIN
        // without signed overflow.
        return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<int32_t>(value);
}

int32_t StrToInt(std::string_view text) {
    if (auto v = TryStrToInt(text)) return *v;
    throw ConvertError("'" + GbkToUtf8(text) + "' is not a valid integer value");
}

}  // namespace padex
