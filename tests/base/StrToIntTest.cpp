/*
 * Checks text-to-integer conversion in both forms: TryStrToInt returns a value or nothing, and
 * StrToInt throws a ConvertError quoting the text.
 */
#include <gtest/gtest.h>

#include "base/StrToInt.h"

using padex::StrToInt;
using padex::TryStrToInt;

TEST(StrToInt, AcceptsDecimalAndHexForms) {
    // Hex may fill 32 bits, so 0xFFFFFFFF becomes -1; decimal stops at the signed range. Leading
    // zeros stay decimal.
    const std::pair<const char*, int32_t> cases[] = {
        {"0", 0},
        {"205", 205},
        {"  42", 42},
        {"-10", -10},
        {"+7", 7},
        {"$FF", 255},
        {"x3D", 0x3D},
        {"0x3D", 0x3D},
        {"0X3d", 0x3D},
        {"-$10", -16},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"0xFFFFFFFF", -1},
        {"0010", 10},
    };
    for (auto [text, value] : cases) EXPECT_EQ(TryStrToInt(text), value) << text;
}

TEST(StrToInt, RejectsWhatIsNotAWholeNumber) {
    // Leading spaces are accepted above, but trailing ones, tabs and full-width digits are not.
    for (const char* text : {"", " ", "12 ", "abc", "1.5", "0x", "$", "-", "2147483648",
                             "-2147483649", "0x100000000", "1e3", "\t5", "５"})
        EXPECT_FALSE(TryStrToInt(text).has_value()) << text;
}

TEST(StrToInt, ErrorNamesTheText) {
    try {
        StrToInt("12 ");
        FAIL() << "no error";
    } catch (const padex::ConvertError& e) {
        EXPECT_STREQ(e.what(), "'12 ' is not a valid integer value");
    }
}
