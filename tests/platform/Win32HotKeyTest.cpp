// The Windows hot key behind the seam: WM_HOTKEY taken out of the GUI thread's queue by the
// native event filter (the table under it is tested with the Qt-free Windows code).
#include "platform/win32/Win32HotKey.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <QCoreApplication>
#include <QSignalSpy>

namespace padex::platform::win32 {
namespace {

constexpr int kId = 45347;

TEST(Win32HotKey, PressedForItsOwnKeyOnly) {
    Win32HotKey hotKey;
    ASSERT_TRUE(hotKey.registerKey(kId, VK_F9)) << hotKey.problem();
    QSignalSpy pressed(&hotKey, &HotKey::pressed);
    // What the system posts when F9 is pressed, then a message for an id that is not ours.
    PostThreadMessageW(GetCurrentThreadId(), WM_HOTKEY, kId, MAKELPARAM(0, VK_F9));
    PostThreadMessageW(GetCurrentThreadId(), WM_HOTKEY, kId + 1, MAKELPARAM(0, VK_F8));
    for (int i = 0; i < 20 && pressed.count() < 1; ++i) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed[0][0].toInt(), kId);
    EXPECT_EQ(pressed[0][1].value<uint8_t>(), VK_F9);
}

}  // namespace
}  // namespace padex::platform::win32
