// The Windows controller against whatever the system has (under wine: hidapi cannot start,
// so no device at all): it must start, raise its first device-set change from the event loop
// and enumerate cleanly.
#include "device/win32/Win32HidController.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

namespace padex::device {
namespace {

TEST(Win32HidController, FirstChangeAfterStartThenAConsistentList) {
    Win32HidController c;
    QSignalSpy changes(&c, &HidController::deviceChange);
    EXPECT_EQ(changes.count(), 0);
    ASSERT_TRUE(changes.wait(5000));

    int visited = 0;
    c.enumerate([&](HidDevice& d, int idx) {
        EXPECT_EQ(idx, visited++);
        EXPECT_FALSE(d.name().empty());
        return true;
    });
    EXPECT_FALSE(c.checkOutByIndex(-1));
    EXPECT_FALSE(c.checkOutByIndex(visited));
}

}  // namespace
}  // namespace padex::device
