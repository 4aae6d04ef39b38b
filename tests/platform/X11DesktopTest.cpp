// The X11 desktop against a private Xvfb server (US keymap): character lookup, injected keys,
// cursor and clicks as a plain Xlib client window sees them.
#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool) would break gtest's templates.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "XvfbServer.h"
#include "base/Language.h"
#include "platform/Desktop.h"

namespace padex::platform {
namespace {

// A mapped, focused top-level window covering the screen, on its own connection.
class ClientWindow {
public:
    explicit ClientWindow(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
        if (!display_) return;
        window_ =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1024, 768, 0, 0, 0);
        XSelectInput(display_, window_,
                     KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                         StructureNotifyMask);
        XMapWindow(display_, window_);
        mapped_ = next(MapNotify).has_value();
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        XSync(display_, False);
    }
    ~ClientWindow() {
        if (display_) XCloseDisplay(display_);
    }
    bool ready() const { return display_ && mapped_; }
    Display* display() const { return display_; }

    // The next event of this type; earlier events of other types are dropped.
    std::optional<XEvent> next(int type) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == type) return event;
            }
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            poll(&p, 1, 100);
        }
        return std::nullopt;
    }

private:
    Display* display_;
    Window window_ = 0;
    bool mapped_ = false;
};

class X11DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!test::XvfbServer::installed()) return;
        server_ = new test::XvfbServer;
        if (!server_->start()) return;
        setenv("DISPLAY", server_->display().c_str(), 1);
        system_ = new SystemDesktop(CreateSystemDesktop());
    }
    static void TearDownTestSuite() {
        delete system_;
        system_ = nullptr;
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!server_) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_NE(system_, nullptr) << server_->error();
        ASSERT_EQ(system_->problem, "");
        desktop_ = system_->desktop.get();
    }

    static test::XvfbServer* server_;
    static SystemDesktop* system_;
    Desktop* desktop_ = nullptr;
};
test::XvfbServer* X11DesktopTest::server_ = nullptr;
SystemDesktop* X11DesktopTest::system_ = nullptr;

std::map<int, int> ReadReference() {
    std::map<int, int> reference;
    std::ifstream in(PADEX_VKKEYSCAN_REFERENCE);
    for (int byte, value; in >> byte >> value;) reference[byte] = value;
    return reference;
}

// Windows' answers on a US layout, for every byte: printable ASCII, the control characters
// (Ctrl+letter, Ctrl+Enter for line feed, the keys of their own such as Enter and Esc) and -1
// for the bytes that only lead a two-byte character.
TEST_F(X11DesktopTest, VkKeyScanAgreesWithWindowsOnUsLayout) {
    const std::map<int, int> reference = ReadReference();
    ASSERT_EQ(reference.size(), 256u);
    for (const auto& [byte, value] : reference)
        EXPECT_EQ(desktop_->vkKeyScan(uint8_t(byte)), value) << "byte " << byte;
}

TEST_F(X11DesktopTest, InjectedKeysReachTheFocusedWindow) {
    ClientWindow window(server_->display());
    ASSERT_TRUE(window.ready());
    // A virtual key without a key on the keyboard is skipped, not sent as keycode 0 (which
    // would end the process through Xlib's error handler).
    desktop_->keyDown(0x07);
    desktop_->keyUp(0x07);

    const struct {
        uint8_t virtualKey;
        KeySym keysym;
    } cases[] = {{0x41, XK_a},  {0x0D, XK_Return},  {0x79, XK_F10},      {0xBA, XK_semicolon},
                 {0x26, XK_Up}, {0x10, XK_Shift_L}, {0xA2, XK_Control_L}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.virtualKey));
        desktop_->keyDown(c.virtualKey);
        desktop_->keyUp(c.virtualKey);
        std::optional<XEvent> press = window.next(KeyPress);
        ASSERT_TRUE(press);
        EXPECT_EQ(XLookupKeysym(&press->xkey, 0), c.keysym);
        std::optional<XEvent> release = window.next(KeyRelease);
        ASSERT_TRUE(release);
        EXPECT_EQ(release->xkey.keycode, press->xkey.keycode);
    }
}

TEST_F(X11DesktopTest, CursorMovesAndLeftClickLandsThere) {
    ClientWindow window(server_->display());
    ASSERT_TRUE(window.ready());
    desktop_->setCursorPos(333, 290);

    Window root, child;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned mask = 0;
    XQueryPointer(window.display(), DefaultRootWindow(window.display()), &root, &child, &rootX,
                  &rootY, &winX, &winY, &mask);
    EXPECT_EQ(rootX, 333);
    EXPECT_EQ(rootY, 290);

    desktop_->leftButtonDown();
    desktop_->leftButtonUp();
    std::optional<XEvent> press = window.next(ButtonPress);
    ASSERT_TRUE(press);
    EXPECT_EQ(press->xbutton.button, 1u);
    EXPECT_EQ(press->xbutton.x_root, 333);
    EXPECT_EQ(press->xbutton.y_root, 290);
    std::optional<XEvent> release = window.next(ButtonRelease);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->xbutton.button, 1u);
}

// Runner threads share the one desktop; its connection must not be used by two at once.
TEST_F(X11DesktopTest, SeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t, &wrong] {
            for (int i = 0; i < 200; ++i) {
                if (desktop_->vkKeyScan('a') != 0x41) ++wrong[t];
                desktop_->setCursorPos(10 * t, i);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
    EXPECT_EQ(desktop_->vkKeyScan('A'), 0x141);
}

TEST_F(X11DesktopTest, KeyStateIsTheServers) {
    ClientWindow other(server_->display());
    ASSERT_TRUE(other.ready());
    const KeyCode esc = XKeysymToKeycode(other.display(), XK_Escape);
    EXPECT_FALSE(desktop_->keyIsDown(0x1B));
    // Held on another connection, as the owner's keyboard would.
    XTestFakeKeyEvent(other.display(), esc, True, CurrentTime);
    XSync(other.display(), False);
    EXPECT_TRUE(desktop_->keyIsDown(0x1B));
    EXPECT_FALSE(desktop_->keyIsDown(0x41));
    XTestFakeKeyEvent(other.display(), esc, False, CurrentTime);
    XSync(other.display(), False);
    EXPECT_FALSE(desktop_->keyIsDown(0x1B));
    EXPECT_FALSE(desktop_->keyIsDown(0x07));  // no key at all
}

// The map is cached: a change made by another client must reach the lookup through the
// server's notice.
TEST_F(X11DesktopTest, KeymapChangeIsFollowed) {
    ClientWindow other(server_->display());
    ASSERT_TRUE(other.ready());
    ASSERT_EQ(desktop_->vkKeyScan('<'), 0x1BC);
    Display* d = other.display();
    const KeyCode a = XKeysymToKeycode(d, XK_a);
    int perKey = 0;
    KeySym* saved = XGetKeyboardMapping(d, a, 1, &perKey);
    ASSERT_NE(saved, nullptr);
    // The A key now types '<' with Shift: a lower keycode than the comma key's.
    std::vector<KeySym> changed(size_t(perKey), NoSymbol);
    changed[0] = XK_a;
    if (perKey > 1) changed[1] = XK_less;
    XChangeKeyboardMapping(d, a, perKey, changed.data(), 1);
    XSync(d, False);
    bool followed = false;
    for (int i = 0; i < 1000 && !followed; ++i) {
        followed = desktop_->vkKeyScan('<') == 0x141;
        if (!followed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XChangeKeyboardMapping(d, a, perKey, saved, 1);
    XSync(d, False);
    XFree(saved);
    EXPECT_TRUE(followed);
    for (int i = 0; i < 1000 && desktop_->vkKeyScan('<') != 0x1BC; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(desktop_->vkKeyScan('<'), 0x1BC);
}

// Non-US layouts set on the server as an owner would (setxkbmap), the second group of two
// made active as a layout switch does: a key line's character is looked up on the active
// layout and its key, pressed alone, types what that key types there (with the line's Shift
// the character itself).
TEST(X11Layouts, KeyLinesTypeTheirCharactersOnTheActiveLayout) {
    if (!test::XvfbServer::installed() || std::system("command -v setxkbmap >/dev/null") != 0)
        GTEST_SKIP() << "Xvfb or setxkbmap is not installed";
    test::XvfbServer server;
    ASSERT_TRUE(server.start()) << server.error();
    setenv("DISPLAY", server.display().c_str(), 1);
    SystemDesktop system = CreateSystemDesktop();
    ASSERT_EQ(system.problem, "");
    Desktop& desktop = *system.desktop;
    struct Case {
        const char* layouts;
        int group;
        std::vector<std::pair<char, int>> lookups;  // character, expected lookup
    };
    const Case cases[] = {
        {"de", 0, {{'-', 0xBD}, {'z', 0x5A}, {'y', 0x59}, {'1', 0x31}, {'0', 0x30}}},
        {"fr", 0, {{'-', 0x36}, {'z', 0x5A}, {'y', 0x59}, {'1', 0x131}, {'0', 0x130}, {'a', 0x41}}},
        {"de,us",
         1,
         {{'-', 0xBD}, {'z', 0x5A}, {'y', 0x59}, {'1', 0x31}, {'0', 0x30}, {'/', 0xBF}}},
    };
    ClientWindow window(server.display());
    ASSERT_TRUE(window.ready());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layouts);
        const std::string set =
            "setxkbmap -display " + server.display() + " -layout " + c.layouts + " 2>/dev/null";
        ASSERT_EQ(std::system(set.c_str()), 0);
        ASSERT_TRUE(XkbLockGroup(window.display(), XkbUseCoreKbd, unsigned(c.group)));
        XSync(window.display(), False);
        for (const auto& [character, want] : c.lookups) {
            SCOPED_TRACE(std::string(1, character));
            // The server's notices reach the backend's cached map in a moment.
            int16_t got = -1;
            for (int i = 0; i < 200 && (got = desktop.vkKeyScan(uint8_t(character))) != want; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_EQ(got, want);
            ASSERT_TRUE(desktop.keyDown(uint8_t(got & 0xFF)));
            ASSERT_TRUE(desktop.keyUp(uint8_t(got & 0xFF)));
            std::optional<XEvent> press = window.next(KeyPress);
            ASSERT_TRUE(press);
            if (got & 0x100) press->xkey.state |= ShiftMask;
            char typed[8] = {};
            KeySym sym = 0;
            ASSERT_EQ(XLookupString(&press->xkey, typed, sizeof typed, &sym, nullptr), 1);
            EXPECT_EQ(typed[0], character);
        }
    }
    unsetenv("DISPLAY");
}

// Sets environment variables for one scope (null: unset) and puts the old values back.
class ScopedEnv {
public:
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (auto [name, value] : values) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(SystemDesktopTest, WithoutDisplayNamesItAndInjectsNothing) {
    const bool english = CurrentLanguage() == LanguageVariant::English;
    struct Case {
        const char* display;
        std::string named;  // what the problem line says after its colon
    };
    const Case cases[] = {
        {":65001", ":65001"},  // nothing listens there
        {nullptr, english ? "DISPLAY is not set" : "未设置 DISPLAY"},
        {"", english ? "DISPLAY is not set" : "未设置 DISPLAY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display ? c.display : "(unset)");
        const ScopedEnv env{{"DISPLAY", c.display}};
        SystemDesktop system = CreateSystemDesktop();
        ASSERT_NE(system.desktop, nullptr);
        const std::string prefix =
            (english ? "Cannot open X display: " : "无法打开X显示：") + c.named;
        EXPECT_EQ(system.problem.substr(0, prefix.size()), prefix);
        EXPECT_FALSE(system.desktop->injectsInput());
        EXPECT_EQ(system.desktop->vkKeyScan('a'), -1);
        system.desktop->keyDown(0x41);
        system.desktop->keyUp(0x41);
        system.desktop->setCursorPos(1, 2);
        system.desktop->leftButtonDown();
        system.desktop->leftButtonUp();
        EXPECT_FALSE(system.desktop->keyIsDown(0x1B));
    }
}

TEST(SystemDesktopTest, NullDesktopStillStartsPrograms) {
    char dir[] = "/tmp/padex-null-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string marker = std::string(dir) + "/started";
    const ScopedEnv env{{"DISPLAY", nullptr}};
    SystemDesktop system = CreateSystemDesktop();
    ASSERT_TRUE(system.desktop->startProgram("touch " + marker));
    bool started = false;
    for (int i = 0; i < 200 && !started; ++i) {
        started = std::ifstream(marker).good();
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_TRUE(started);
    std::remove(marker.c_str());
    rmdir(dir);
}

TEST(SystemDesktopTest, WaylandSessionIsSaidAtStart) {
    struct Case {
        const char* sessionType;
        const char* waylandDisplay;
        bool wayland;
    };
    const Case cases[] = {
        {"wayland", nullptr, true}, {nullptr, "wayland-0", true}, {"x11", "wayland-0", false},
        {"x11", nullptr, false},    {"tty", "", false},           {nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sessionType ? c.sessionType : "-") + " / " +
                     (c.waylandDisplay ? c.waylandDisplay : "-"));
        const ScopedEnv env{{"XDG_SESSION_TYPE", c.sessionType},
                            {"WAYLAND_DISPLAY", c.waylandDisplay},
                            {"DISPLAY", ":65001"}};
        const SystemDesktop system = CreateSystemDesktop();
        EXPECT_EQ(system.notice.empty(), !c.wayland);
        if (c.wayland) {
            EXPECT_NE(system.notice.find("X11"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace padex::platform
