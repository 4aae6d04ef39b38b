// The X11 hot key against a private Xvfb server: F9 grabbed on the root window reaches us
// whichever client has the focus and whichever lock is on; a grab held elsewhere is refused.
#include <gtest/gtest.h>
#include <QSignalSpy>
// Xlib after gtest and Qt: its macros (None, Bool) would break their templates.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <memory>

#include "XvfbServer.h"
#include "platform/x11/X11HotKey.h"

namespace padex::platform {
namespace {

constexpr int kId = 45347;
constexpr uint8_t kF9 = 0x78;

// Another client on the same display: grabs keys, types with XTest.
class OtherClient {
public:
    explicit OtherClient(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
    ~OtherClient() {
        if (d_) XCloseDisplay(d_);
    }
    bool ready() const { return d_ != nullptr; }
    KeyCode key(KeySym sym) const { return XKeysymToKeycode(d_, sym); }

    // Whether the server grants this client F9 with these modifiers.
    bool grab(unsigned mods) {
        refused_ = false;
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent* e) {
            if (e->error_code == BadAccess) refused_ = true;
            return 0;
        });
        XGrabKey(d_, key(XK_F9), mods, DefaultRootWindow(d_), False, GrabModeAsync, GrabModeAsync);
        XSync(d_, False);
        XSetErrorHandler(previous);
        return !refused_;
    }
    void ungrab(unsigned mods) {
        XUngrabKey(d_, key(XK_F9), mods, DefaultRootWindow(d_));
        XSync(d_, False);
    }
    void tap(KeySym sym) {
        XTestFakeKeyEvent(d_, key(sym), True, CurrentTime);
        XTestFakeKeyEvent(d_, key(sym), False, CurrentTime);
        XSync(d_, False);
    }

private:
    Display* d_;
    static inline bool refused_ = false;
};

class X11HotKeyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!test::XvfbServer::installed()) return;
        server_ = new test::XvfbServer;
        if (server_->start()) setenv("DISPLAY", server_->display().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!server_) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(server_->error().empty()) << server_->error();
        other_ = std::make_unique<OtherClient>(server_->display());
        ASSERT_TRUE(other_->ready());
    }

    static test::XvfbServer* server_;
    std::unique_ptr<OtherClient> other_;
};
test::XvfbServer* X11HotKeyTest::server_ = nullptr;

TEST_F(X11HotKeyTest, F9ReachesUsWithAndWithoutLocks) {
    x11::X11HotKey hotKey;
    ASSERT_TRUE(hotKey.registerKey(kId, kF9)) << hotKey.problem();
    QSignalSpy pressed(&hotKey, &HotKey::pressed);
    // Plain, Num Lock on, Caps Lock on as well, then Num Lock off again.
    for (KeySym lock :
         {KeySym(0), KeySym(XK_Num_Lock), KeySym(XK_Caps_Lock), KeySym(XK_Num_Lock)}) {
        if (lock) other_->tap(lock);
        other_->tap(XK_F9);
        ASSERT_TRUE(pressed.count() > 0 || pressed.wait(5000)) << "lock " << lock;
        EXPECT_EQ(pressed.takeFirst(), (QList<QVariant>{kId, QVariant::fromValue(kF9)}));
        EXPECT_TRUE(pressed.isEmpty());  // the release is no second press
    }
    other_->tap(XK_Caps_Lock);
    other_->tap(XK_F8);  // not grabbed
    EXPECT_FALSE(pressed.wait(300));
    // The grab is ours: nobody else gets F9 in any of its lock states.
    EXPECT_FALSE(other_->grab(0));
    EXPECT_FALSE(other_->grab(Mod2Mask | LockMask));
    hotKey.unregisterKey(kId);
    EXPECT_TRUE(other_->grab(0));
    other_->ungrab(0);
}

TEST_F(X11HotKeyTest, GrabHeldElsewhereIsRefusedAndLeavesNothingBehind) {
    ASSERT_TRUE(other_->grab(0));
    {
        x11::X11HotKey hotKey;
        EXPECT_FALSE(hotKey.registerKey(kId, kF9));
        EXPECT_FALSE(hotKey.problem().empty());
        // The lock variants the server had granted are given back.
        EXPECT_TRUE(other_->grab(LockMask));
        other_->ungrab(LockMask);
        other_->ungrab(0);
        // Once the key is free the same object gets it.
        EXPECT_TRUE(hotKey.registerKey(kId, kF9)) << hotKey.problem();
    }
    // Closing gives every grab back.
    EXPECT_TRUE(other_->grab(0));
    other_->ungrab(0);
}

TEST(X11HotKeyWithoutDisplay, RefusesAndSaysWhy) {
    const char* saved = std::getenv("DISPLAY");
    const std::string previous = saved ? saved : "";
    setenv("DISPLAY", ":65002", 1);  // nothing listens there
    {
        x11::X11HotKey hotKey;
        EXPECT_FALSE(hotKey.registerKey(kId, kF9));
        EXPECT_NE(hotKey.problem().find(":65002"), std::string::npos) << hotKey.problem();
        hotKey.unregisterKey(kId);  // harmless
    }
    if (saved)
        setenv("DISPLAY", previous.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

}  // namespace
}  // namespace padex::platform
