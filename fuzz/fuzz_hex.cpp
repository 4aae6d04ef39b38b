// Hex byte text and character usages. The first input byte picks the caller's room; the rest
// is the typed text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "keys/Usage.h"

namespace {

using padex::keys::CharToUsage;
using padex::keys::NoUsage;
using padex::keys::ParseHexBytes;
using padex::keys::ShiftFlag;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

constexpr size_t kGuard = 16;
constexpr uint8_t kFill = 0xA5;

// The pairs the text holds, walked as a user would read it: separators are skipped only
// where a pair would start, a pair is any two characters, a lone last one is dropped.
std::vector<uint8_t> ExpectedPairs(std::string_view text) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return 16;
    };
    std::vector<uint8_t> pairs;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == ' ' || c == '-' || c == '_' || c == ':') {
            ++i;
        } else if (i + 1 < text.size()) {
            pairs.push_back(uint8_t(digit(text[i]) * 16 + digit(text[i + 1])));
            i += 2;
        } else {
            break;
        }
    }
    return pairs;
}

void CheckHex(std::string_view text, size_t room) {
    // The room sits between two guard areas on the heap, so a write past it shows both as a
    // changed guard byte and (for the far side) to ASan.
    const size_t total = kGuard + room + kGuard;
    std::vector<uint8_t> area(total, kFill);
    uint8_t* out = area.data() + kGuard;
    const size_t n = ParseHexBytes(text, out, room);

    const std::vector<uint8_t> expected = ExpectedPairs(text);
    Check(n == expected.size());
    Check(2 * n <= text.size());
    for (size_t i = 0; i < kGuard; ++i) Check(area[i] == kFill);
    for (size_t i = kGuard + room; i < total; ++i) Check(area[i] == kFill);
    const size_t stored = n < room ? n : room;
    for (size_t i = 0; i < stored; ++i) Check(out[i] == expected[i]);
    for (size_t i = stored; i < room; ++i) Check(out[i] == kFill);  // untouched past the pairs
}

// A keyboard usage with or without the Shift bit, or no key at all.
void CheckUsage(uint8_t u) {
    if (u == NoUsage) return;
    const uint8_t key = u & uint8_t(~ShiftFlag);
    Check(key >= 0x04 && key <= 0x38);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t room = data[0] % 72;  // around the 60 bytes of the assignment command
    // Exactly sized copy: a read past the text's end is a heap overflow.
    std::vector<char> copy(data + 1, data + size);
    const std::string_view text(copy.data(), copy.size());
    CheckHex(text, room);

    for (size_t i = 0; i < text.size(); ++i) {
        const std::string_view one = text.substr(i, 1);
        const uint8_t u = CharToUsage(one, {});
        CheckUsage(u);
        // Only the first character counts, and an empty text falls back to edtInput's.
        Check(CharToUsage(text.substr(i), {}) == u);
        Check(CharToUsage({}, text.substr(i)) == u);
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) Check(u == NoUsage);  // half of a GBK character types nothing
        if (c >= 'a' && c <= 'z') Check(u == CharToUsage(std::string(1, char(c - 'a' + 'A')), {}));
    }
    CheckUsage(CharToUsage({}, {}));
    return 0;
}
