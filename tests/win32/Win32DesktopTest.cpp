#include "platform/win32/Win32Desktop.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "base/win32/Cp936.h"

namespace padex::platform::win32 {
namespace {

namespace fs = std::filesystem;

fs::path OwnExecutable() {
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    return fs::path(std::wstring(buf, n));
}

// What Windows' own lookup gives on a US layout for every byte (a line "byte value").
std::map<int, int> ReadReference() {
    std::map<int, int> ref;
    std::ifstream in(OwnExecutable().parent_path() / "vkkeyscan-us.txt");
    int byte = 0, value = 0;
    while (in >> byte >> value) ref[byte] = value;
    return ref;
}

TEST(Win32Desktop, CharacterToKeyMatchesTheUsLayout) {
    const std::map<int, int> ref = ReadReference();
    ASSERT_EQ(ref.size(), 256u);
    // The layout is pinned to US (the wine prefix's default, and what the reference holds);
    // on another layout the figures differ by design.
    char layout[KL_NAMELENGTH] = {};
    GetKeyboardLayoutNameA(layout);
    if (std::string(layout) != "00000409") GTEST_SKIP() << "layout " << layout << " is not US";
    Win32Desktop desktop;
    for (const auto& [byte, value] : ref)
        EXPECT_EQ(desktop.vkKeyScan(uint8_t(byte)), value) << "byte " << byte;
}

// The scan code and the extended flag that go with each virtual key (US layout): arrows and
// the editing keys are extended, their keypad twins and the left-hand modifiers are not.
TEST(Win32Desktop, KeyEventsCarryScanCodeAndExtendedFlag) {
    struct Case {
        uint8_t vk;
        uint16_t scan;
        bool extended;
    };
    const Case cases[] = {
        {'A', 0x1E, false},         {VK_RETURN, 0x1C, false}, {VK_F9, 0x43, false},
        {VK_LCONTROL, 0x1D, false}, {VK_LMENU, 0x38, false},  {VK_LEFT, 0x4B, true},
        {VK_NUMPAD4, 0x4B, false},  {VK_DELETE, 0x53, true},  {VK_PRIOR, 0x49, true},
        {VK_NUMLOCK, 0x45, true},
    };
    for (const Case& c : cases) {
        const KeyEvent down = KeyEventFor(c.vk, false), up = KeyEventFor(c.vk, true);
        EXPECT_EQ(down.virtualKey, c.vk);
        EXPECT_EQ(down.scanCode, c.scan) << "vk " << int(c.vk);
        EXPECT_EQ((down.flags & KEYEVENTF_EXTENDEDKEY) != 0, c.extended) << "vk " << int(c.vk);
        EXPECT_EQ(down.flags & KEYEVENTF_KEYUP, 0u);
        EXPECT_EQ(up.flags, down.flags | KEYEVENTF_KEYUP);
        EXPECT_EQ(up.scanCode, down.scanCode);
    }
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A scratch folder with a copy of this test program in a GBK-named subfolder.
class GbkProgramPath : public ::testing::Test {
protected:
    void SetUp() override {
        root_ =
            fs::temp_directory_path() / ("padex-win32-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(root_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // The program copied to root/<folder>/<name>, folder and name given as UTF-8.
    fs::path Place(const char* folderUtf8, const char* nameUtf8) {
        const fs::path dir = root_ / fs::u8path(folderUtf8);
        fs::create_directories(dir);
        const fs::path exe = dir / fs::u8path(nameUtf8);
        fs::copy_file(OwnExecutable(), exe);
        return exe;
    }
    static std::string Gbk(const fs::path& p) { return padex::win32::WideToCp936(p.wstring()); }

    // Waits a bounded time for the child to write its marker.
    static std::string AwaitMarker(const fs::path& marker) {
        for (int i = 0; i < 300 && !fs::exists(marker); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return ReadAll(marker);
    }

    fs::path root_;
};

TEST_F(GbkProgramPath, StartsWhateverTheAnsiCodePage) {
    const fs::path exe = Place("运行程序", "程序.exe");
    const fs::path marker = root_ / "marker.txt";
    const std::string line = "\"" + Gbk(exe) + "\" --write-command-line \"" + Gbk(marker) + "\"";
    ASSERT_TRUE(Win32Desktop().startProgram(line)) << "ACP " << GetACP();
    const std::string written = AwaitMarker(marker);
    EXPECT_NE(written.find("运行程序\\程序.exe"), std::string::npos) << written;
}

TEST_F(GbkProgramPath, UnquotedPathWithBlanksIsResolvedByTheSystem) {
    const fs::path exe = Place("运行 程序", "a.exe");
    const fs::path marker = root_ / "marker.txt";
    ASSERT_TRUE(Win32Desktop().startProgram(Gbk(exe) + " --write-command-line " + Gbk(marker)));
    EXPECT_NE(AwaitMarker(marker).find("运行 程序"), std::string::npos);
}

TEST(Win32Desktop, ReportsAProgramThatDoesNotStart) {
    Win32Desktop desktop;
    EXPECT_FALSE(desktop.startProgram(""));
    EXPECT_FALSE(desktop.startProgram("C:\\no\\such\\\xD4\xCB\xD0\xD0.exe"));
}

}  // namespace
}  // namespace padex::platform::win32
