// Which device-change messages reach the board: the arrivals and removals of HID interfaces
// whose paths name VID_5131&PID_2019, through the notifier's own window procedure.
#include "device/win32/BoardNotice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace padex::device {
namespace {

// A DEV_BROADCAST_DEVICEINTERFACE_W with its name, as the system sends it.
struct Broadcast {
    std::vector<unsigned char> bytes;
    // `cut` lowers only the size the structure declares, in bytes; the buffer still holds the
    // whole name and its terminator, so a reader that went by the terminator would not notice the
    // cut.
    Broadcast(DWORD type, const std::wstring& name, DWORD cut = 0) {
        const size_t size = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) +
                            (name.size() + 1) * sizeof(wchar_t);
        // An empty name needs 28 + 2 = 30 bytes, less than the padded structure's 32, so the
        // larger of the two keeps the cast below within the buffer.
        bytes.assign(std::max(size, sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)), 0);
        auto* b = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(bytes.data());
        b->dbcc_size = DWORD(size) - cut;
        b->dbcc_devicetype = type;
        std::memcpy(b->dbcc_name, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    }
    // The message carries a bare pointer into `bytes`, so the Broadcast must outlive the call it
    // is passed to.
    LPARAM lParam() { return reinterpret_cast<LPARAM>(bytes.data()); }
};

const std::wstring kBoardPath =
    L"\\\\?\\HID#VID_5131&PID_2019&MI_01#8&2f3a1b&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
// Ends in the same interface class GUID as the board's path, so only the vendor and product can
// tell the two apart.
const std::wstring kMousePath =
    L"\\\\?\\hid#vid_046d&pid_c077#7&1a2b3c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

TEST(BoardNotice, OnlyTheBoardsInterfacesComingAndGoing) {
    struct Case {
        const char* what;
        WPARAM event;
        DWORD type;
        std::wstring name;
        DWORD cut;
        bool notice;
    };
    // In the last case the name has 25 characters: 28 + 26 * 2 = 80 bytes, less 12, declares 68.
    // That leaves 20 characters, which end at "&PID".
    const Case cases[] = {
        {"board arrives", DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, kBoardPath, 0, true},
        {"board leaves, lower case", DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE,
         L"\\\\?\\hid#vid_5131&pid_2019#1&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}", 0, true},
        {"another device", DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, kMousePath, 0, false},
        {"another product of the vendor", DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE,
         L"\\\\?\\HID#VID_5131&PID_2018#1", 0, false},
        {"about to leave", DBT_DEVICEQUERYREMOVE, DBT_DEVTYP_DEVICEINTERFACE, kBoardPath, 0, false},
        {"a handle's notice", DBT_DEVICEARRIVAL, DBT_DEVTYP_HANDLE, kBoardPath, 0, false},
        // The size cuts the name before the product: not the board.
        {"name beyond its size", DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE,
         L"\\\\?\\HID#VID_5131&PID_2019", 6 * sizeof(wchar_t), false},
    };
    for (const Case& c : cases) {
        Broadcast b(c.type, c.name, c.cut);
        const auto notice = BoardNoticeOf(c.event, b.lParam());
        ASSERT_EQ(notice.has_value(), c.notice) << c.what;
        if (!notice) continue;
        EXPECT_EQ(notice->arrival, c.event == DBT_DEVICEARRIVAL) << c.what;
        // The path comes back in the case it was sent in; folding is for comparisons only.
        EXPECT_EQ(notice->path, c.name) << c.what;
    }
    // The device-node churn carries no structure at all.
    EXPECT_FALSE(BoardNoticeOf(DBT_DEVNODES_CHANGED, 0));
    // Copying wide characters into a narrow string one by one is lossless here because the path is
    // plain ASCII.
    EXPECT_EQ(FoldedPath(kBoardPath),
              FoldedPath(std::string(kBoardPath.begin(), kBoardPath.end())));
    EXPECT_EQ(FoldedPath(L"\\\\?\\HID#VID_5131"), "\\\\?\\hid#vid_5131");
}

// SendMessageW to a window of the calling thread runs its procedure before returning, so `seen`
// can be checked straight after each send without a message loop.
TEST(DeviceNotifier, ItsWindowHandsOnTheBoardsNoticesAlone) {
    // Declared before the notifier, whose callback refers to it, and so destroyed after it.
    std::vector<BoardNotice> seen;
    DeviceNotifier notifier([&](const BoardNotice& n) { seen.push_back(n); });
    ASSERT_TRUE(notifier.window());
    EXPECT_TRUE(notifier.registered()) << GetLastError();

    Broadcast board(DBT_DEVTYP_DEVICEINTERFACE, kBoardPath);
    Broadcast mouse(DBT_DEVTYP_DEVICEINTERFACE, kMousePath);
    SendMessageW(notifier.window(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    SendMessageW(notifier.window(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, mouse.lParam());
    EXPECT_TRUE(seen.empty());
    SendMessageW(notifier.window(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, board.lParam());
    SendMessageW(notifier.window(), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, board.lParam());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].arrival);
    EXPECT_FALSE(seen[1].arrival);
    EXPECT_EQ(seen[1].path, kBoardPath);

    // A second notifier beside the first (the window class is shared) works as well.
    int second = 0;
    DeviceNotifier other([&](const BoardNotice&) { ++second; });
    SendMessageW(other.window(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, board.lParam());
    EXPECT_EQ(second, 1);
    // The arrival sent to the second window must not reach the first notifier's callback, so its
    // count stays at two.
    EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace padex::device
