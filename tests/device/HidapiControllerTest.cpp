// The hidapi controller against whatever this machine has (often no HID device at all): it
// must start, raise its first device-set change from the event loop and enumerate cleanly.
#ifdef _WIN32
#include "device/win32/Win32HidController.h"
#else
#include "device/HidapiController.h"
#endif

#include <gtest/gtest.h>
#include <QSignalSpy>

namespace padex::device {
namespace {

#ifdef _WIN32
using HidapiController = Win32HidController;
#endif

TEST(HidapiController, FirstChangeAfterStartThenAConsistentList) {
    HidapiController c;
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
