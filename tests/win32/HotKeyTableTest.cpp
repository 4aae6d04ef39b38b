#include "platform/win32/HotKeyTable.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace padex::platform::win32 {
namespace {

constexpr int kId = 45347;

// The next WM_HOTKEY waiting in this thread's queue, as the system would deliver it.
MSG TakeHotKeyMessage() {
    MSG msg{};
    PeekMessageW(&msg, nullptr, WM_HOTKEY, WM_HOTKEY, PM_REMOVE);
    return msg;
}

TEST(HotKeyTable, KnowsItsOwnKeysMessages) {
    HotKeyTable table;
    ASSERT_TRUE(table.add(kId, VK_F9)) << table.problem();
    PostThreadMessageW(GetCurrentThreadId(), WM_HOTKEY, kId, MAKELPARAM(0, VK_F9));
    EXPECT_EQ(table.keyOf(TakeHotKeyMessage()), VK_F9);
    // Another id, another message, or a message for a window: not ours.
    PostThreadMessageW(GetCurrentThreadId(), WM_HOTKEY, kId + 1, MAKELPARAM(0, VK_F9));
    EXPECT_EQ(table.keyOf(TakeHotKeyMessage()), 0);
    MSG other{};
    other.message = WM_KEYDOWN;
    other.wParam = kId;
    EXPECT_EQ(table.keyOf(other), 0);
    // Removed, the id is no longer known.
    table.remove(kId);
    PostThreadMessageW(GetCurrentThreadId(), WM_HOTKEY, kId, MAKELPARAM(0, VK_F9));
    EXPECT_EQ(table.keyOf(TakeHotKeyMessage()), 0);
}

TEST(HotKeyTable, KeysOfAWindowAreMessagesToThatWindow) {
    // A message-only window: one that a desktop without a display can make as well.
    HWND window = CreateWindowExW(0, L"STATIC", L"hot key owner", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    {
        HotKeyTable table;
        ASSERT_TRUE(table.add(kId, VK_F9)) << table.problem();
        table.setWindow(window);  // the key held already moves to the window
        PostMessageW(window, WM_HOTKEY, kId, MAKELPARAM(0, VK_F9));
        EXPECT_EQ(table.keyOf(TakeHotKeyMessage()), VK_F9);
        // A thread message is no longer this table's.
        PostThreadMessageW(GetCurrentThreadId(), WM_HOTKEY, kId, MAKELPARAM(0, VK_F9));
        EXPECT_EQ(table.keyOf(TakeHotKeyMessage()), 0);
        // Held for the window: a second registration of F9 is refused.
        HotKeyTable other;
        EXPECT_FALSE(other.add(kId, VK_F9));
    }
    // Let go for the window as well.
    HotKeyTable next;
    EXPECT_TRUE(next.add(kId, VK_F9)) << next.problem();
    DestroyWindow(window);
}

TEST(HotKeyTable, KeyHeldElsewhereIsRefusedWithAReason) {
    HotKeyTable first;
    ASSERT_TRUE(first.add(kId, VK_F9)) << first.problem();
    HotKeyTable second;
    EXPECT_FALSE(second.add(kId, VK_F9));
    EXPECT_FALSE(second.problem().empty());
    first.remove(kId);
    EXPECT_TRUE(second.add(kId, VK_F9)) << second.problem();
    EXPECT_TRUE(second.problem().empty());
}

TEST(HotKeyTable, LetsGoOfItsKeysWhenDestroyed) {
    {
        HotKeyTable gone;
        ASSERT_TRUE(gone.add(kId, VK_F9));
    }
    HotKeyTable next;
    EXPECT_TRUE(next.add(kId, VK_F9)) << next.problem();
}

}  // namespace
}  // namespace padex::platform::win32
