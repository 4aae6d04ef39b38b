/*
 * Checks how hex text becomes bytes and how characters and group indexes become key usage codes.
 * Each test but the one on limited room walks a table of inputs and expected results, so a new
 * case is usually one more row. Bad input shows in the results: a non-digit has the value 16, and
 * a character or index without a key gives NoUsage.
 */
#include "keys/Usage.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace padex::keys {
namespace {

struct HexCase {
    std::string text;
    std::vector<uint8_t> bytes;
};

// A byte is the first digit times 16 plus the second, cut to eight bits, so "FG" is 15 * 16 + 16 =
// 256 and stores 0x00. Separators are skipped only in front of a pair, not inside one.
TEST(ParseHexBytes, StoresOnePairPerByteWithoutValidation) {
    const HexCase cases[] = {
        {"00 00 04 00 00 00 00 00", {0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"0004", {0x00, 0x04}},
        {"00:1A-2b_3C", {0x00, 0x1A, 0x2B, 0x3C}},
        {"ABC", {0xAB}},  // the lone trailing digit is dropped
        {"0 4", {0x10}},  // the blank is the pair's second digit (16), "4" is dropped
        {"G1", {0x01}},   // a bad first digit vanishes (16 * 16 = 256)
        {"1G", {0x20}},   // a bad second digit carries into the high nibble
        {"FG", {0x00}},
        {"", {}},
        {" -_: ::", {}},
        {"\xB0\xA1", {0x10}},  // GBK bytes are non-digits like any other
    };
    for (const auto& c : cases) {
        std::array<uint8_t, 16> out;
        // No row expects 0xEE, so an untouched byte stands out. The longest row has 8 bytes, which
        // keeps out[n] inside the 16.
        out.fill(0xEE);
        size_t n = ParseHexBytes(c.text, out.data(), out.size());
        // Has to end the test on a mismatch, because n is used next as an iterator offset and as
        // an index.
        ASSERT_EQ(n, c.bytes.size()) << c.text;
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + long(n)), c.bytes) << c.text;
        EXPECT_EQ(out[n], 0xEE) << c.text << ": wrote past the parsed bytes";
    }
}

// The result counts the pairs in the text, not the bytes stored, so a caller must limit it to its
// own room before reading the buffer.
TEST(ParseHexBytes, CountsEveryPairButStoresOnlyTheRoom) {
    std::array<uint8_t, 5> out;
    out.fill(0xEE);
    EXPECT_EQ(ParseHexBytes("01 02 03 04 05", out.data(), 3), 5u);
    EXPECT_EQ(out, (std::array<uint8_t, 5>{0x01, 0x02, 0x03, 0xEE, 0xEE}));
    EXPECT_EQ(ParseHexBytes("0102", nullptr, 0), 2u);
}

TEST(HexDigitValue, DigitsOfEitherCaseElse16) {
    const std::pair<char, int> cases[] = {{'0', 0},  {'9', 9},   {'A', 10},   {'F', 15},
                                          {'a', 10}, {'f', 15},  {'G', 16},   {'g', 16},
                                          {' ', 16}, {'\0', 16}, {'\xC1', 16}};
    for (auto [c, v] : cases) EXPECT_EQ(HexDigitValue(c), v) << int(c);
}

// The text wins over edtInput unless it is empty. Letters give one usage for both cases, while a
// Shift character is its key's usage plus 0x80: the backslash is 0x31 and "|" is 0xB1.
TEST(CharToUsage, FirstCharacterOfTheTextOrOfEdtInput) {
    struct Case {
        std::string text, edtInput;
        int usage;
    };
    const Case cases[] = {
        {"a", "", 0x04},
        {"A", "", 0x04},
        {"ab", "", 0x04},
        {"z", "", 0x1D},
        {"Z", "", 0x1D},
        {"1", "", 0x1E},
        {"9", "", 0x26},
        {"0", "", 0x27},
        {"!", "", 0x9E},
        {"|", "", 0xB1},
        {"}", "", 0xB0},
        {"\n", "", 0x28},
        {" ", "", 0x2C},
        {"\"", "", 0xB4},
        {"'", "", 0x34},
        {"/", "", 0x38},
        {":", "", 0xB3},
        {"@", "", 0x9F},
        {"\\", "", 0x31},
        {"`", "", 0x35},
        {"~", "", 0xB5},  // Shift + grave-accent key, as every other Shift character
        {"\r", "", NoUsage},
        {"\x7F", "", NoUsage},
        {"\t", "", NoUsage},
        // GBK halves are never upper-cased or mapped, whatever the locale would do.
        {"\xB0\xA1", "", NoUsage},
        {"\xE1", "", NoUsage},
        {"", "7", 0x24},
        {"", "", NoUsage},
        {"b", "7", 0x05},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CharToUsage(c.text, c.edtInput), c.usage) << "text '" << c.text << "'";
}

// Special and Fn indexes start at 1, multimedia indexes at 0. Each group is tried at both ends and
// one step beyond them; for Fn, index 12 is 0x3A + 11 = 0x45.
TEST(UsageGroups, IndexToUsage) {
    struct Case {
        const char* group;
        uint8_t (*lookup)(int);
        int index;
        int usage;
    };
    const Case cases[] = {
        {"special", SpecialKeyUsage, -1, NoUsage},
        {"special", SpecialKeyUsage, 0, NoUsage},
        {"special", SpecialKeyUsage, 1, 0x28},
        {"special", SpecialKeyUsage, 3, 0x4C},
        {"special", SpecialKeyUsage, 5, 0x49},
        {"special", SpecialKeyUsage, 9, 0x66},
        {"special", SpecialKeyUsage, 17, 0x51},
        {"special", SpecialKeyUsage, 18, NoUsage},
        {"fn", FnKeyUsage, -1, NoUsage},
        {"fn", FnKeyUsage, 0, NoUsage},
        {"fn", FnKeyUsage, 1, 0x3A},
        {"fn", FnKeyUsage, 12, 0x45},
        {"fn", FnKeyUsage, 13, NoUsage},
        {"mm", MultimediaUsage, -1, NoUsage},
        {"mm", MultimediaUsage, 0, 0xE2},
        {"mm", MultimediaUsage, 6, 0xCD},
        {"mm", MultimediaUsage, 8, 0xB4},
        {"mm", MultimediaUsage, 9, NoUsage},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.lookup(c.index), c.usage) << c.group << " index " << c.index;
}

}  // namespace
}  // namespace padex::keys
