// The reading of native key events by window system. The keys themselves are met through the
// key echo's table (tests/ops/KeyEchoTest.cpp), which reads both kinds.
#include <gtest/gtest.h>

#include "platform/NativeKeys.h"

using namespace padex::platform;

namespace {

TEST(NativeKeysOf, OnlyWindowsHandsWindowsKeys) {
    EXPECT_EQ(NativeKeysOf("windows"), NativeKeys::Windows);
    for (const char* name : {"xcb", "wayland", "wayland-egl", "offscreen", "minimal", ""})
        EXPECT_EQ(NativeKeysOf(name), NativeKeys::Xkb) << name;
}

TEST(CapsLockOn, ReadsTheLockBitOfEachSystem) {
    EXPECT_TRUE(CapsLockOn(0x2, NativeKeys::Xkb));
    EXPECT_TRUE(CapsLockOn(0x2 | 0x1 | 0x10, NativeKeys::Xkb));  // with Shift and Num Lock
    EXPECT_FALSE(CapsLockOn(0x1 | 0x10, NativeKeys::Xkb));
    EXPECT_TRUE(CapsLockOn(0x100, NativeKeys::Windows));
    EXPECT_FALSE(CapsLockOn(0x2, NativeKeys::Windows));  // that is Ctrl there
}

}  // namespace
