/*
 * Checks the code page 936 conversions against case tables whose Unicode side is UTF-8, so two
 * helpers bridge UTF-8 and the wide strings under test.
 */
#include "base/win32/Cp936.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "tests/support/GbkCases.h"

namespace padex::win32 {
namespace {

std::string ToUtf8(const std::wstring& w) {
    // With no buffer this call only measures. The explicit length keeps embedded nulls and leaves
    // no terminator in n; an empty string gives 0.
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring FromUtf8(const std::string& s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

TEST(Cp936, DecodesAsTheLinuxBuildDoes) {
    for (const auto& c : testing::kGbkDecodeCases)
        EXPECT_EQ(ToUtf8(Cp936ToWide(c.gbk)), c.utf8) << c.what;
}

TEST(Cp936, EncodesAsTheLinuxBuildDoes) {
    for (const auto& c : testing::kGbkEncodeCases)
        EXPECT_EQ(WideToCp936(FromUtf8(c.utf8)), c.gbk) << c.what;
}

TEST(Cp936, LoneSurrogateIsOneQuestionMark) {
    // 0xD800 needs a low surrogate after it, and 'b' is none, so it stays unpaired.
    EXPECT_EQ(WideToCp936(std::wstring{L'a', wchar_t(0xD800), L'b'}), "a?b");
    EXPECT_EQ(WideToCp936(std::wstring{wchar_t(0xDC00)}), "?");
}

// Whatever the machine's ANSI code page is: the conversion names 936 itself.
TEST(Cp936, DoesNotDependOnTheAnsiCodePage) {
    // There, a conversion that used the ANSI code page would pass too.
    if (GetACP() == 936) GTEST_SKIP() << "the ANSI code page is 936 here: nothing to show";
    EXPECT_EQ(ToUtf8(Cp936ToWide("\xD4\xCB\xD0\xD0")), "运行");
}

}  // namespace
}  // namespace padex::win32
