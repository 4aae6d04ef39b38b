#include "platform/x11/X11Desktop.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "base/Translate.h"
#include "platform/Outcomes.h"
#include "platform/Session.h"
#include "platform/x11/KeyLayout.h"
#include "platform/x11/KeyLayoutXkb.h"
#include "platform/x11/X11Keys.h"

namespace padex::platform::x11 {
namespace {

// The keyboard map, fetched once and again only after the server has said it changed (the
// connection selects the XKB map and group notices and reads them before every lookup), so a
// key costs one table lookup and no round trip.
class KeyboardMap {
public:
    KeyboardMap() = default;
    ~KeyboardMap() { release(); }
    KeyboardMap(const KeyboardMap&) = delete;
    KeyboardMap& operator=(const KeyboardMap&) = delete;

    // Fetches the map and the current group and rebuilds the tables.
    void load(Display* display) {
        release();
        desc_ = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
        XkbStateRec state;
        if (XkbGetState(display, XkbUseCoreKbd, &state) == Success) group_ = state.group;
        rebuild();
    }

    // The group changed (a layout switch): same map, other symbols.
    void setGroup(int group) {
        if (group == group_) return;
        group_ = group;
        rebuild();
    }

    bool loaded() const { return desc_ != nullptr; }
    int16_t vkKeyScan(uint8_t character) const { return vkKeyScan_[character]; }
    KeyCode keycodeOf(uint8_t vk) const { return keycodeOf_[vk]; }

private:
    void release() {
        if (desc_) XkbFreeKeyboard(desc_, 0, True);
        desc_ = nullptr;
    }

    void rebuild() {
        keycodeOf_.fill(0);
        vkKeyScan_.fill(-1);
        if (!desc_) return;
        const std::vector<KeyLevels> keys = KeyLevelsOf(desc_, group_);
        const VirtualKeyLayout layout = AssignVirtualKeys(keys);
        for (size_t vk = 0; vk < 256; ++vk) keycodeOf_[vk] = KeyCode(layout.keycodeOf[vk]);
        for (int c = 0; c < 256; ++c) vkKeyScan_[size_t(c)] = VkKeyScanOn(keys, layout, uint8_t(c));
    }

    XkbDescPtr desc_ = nullptr;
    int group_ = 0;
    std::array<KeyCode, 256> keycodeOf_{};
    std::array<int16_t, 256> vkKeyScan_{};
};

// One private connection, used by one thread at a time: runner threads call concurrently and
// Xlib needs no XInitThreads this way. Every request is synced, so an injected event has
// reached the server before the runner logs it and sleeps.
class X11Desktop final : public Desktop {
public:
    X11Desktop(Display* display, int xkbEventBase) : display_(display), xkbEvent_(xkbEventBase) {
        // The notices that make the cached map stale: a new map or keyboard, a group switch.
        const unsigned long mapMask = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
        XkbSelectEvents(display_, XkbUseCoreKbd, mapMask, mapMask);
        XkbSelectEventDetails(display_, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask,
                              XkbGroupStateMask);
    }
    ~X11Desktop() override {
        if (poll_) XCloseDisplay(poll_);
        XCloseDisplay(display_);
    }

    Outcome startProgram(const std::string& commandLine) override {
        return StartProgramOutcome(commandLine);
    }

    int16_t vkKeyScan(uint8_t character) override {
        std::lock_guard lock(mutex_);
        return current().vkKeyScan(character);
    }

    Outcome keyDown(uint8_t virtualKey) override { return sendKey(virtualKey, True); }
    Outcome keyUp(uint8_t virtualKey) override { return sendKey(virtualKey, False); }

    // The server stops the pointer at the screen's edge: a point beyond it is not clicked.
    Outcome setCursorPos(int x, int y) override {
        std::lock_guard lock(mutex_);
        const int screen = DefaultScreen(display_);
        if (x < 0 || y < 0 || x >= DisplayWidth(display_, screen) ||
            y >= DisplayHeight(display_, screen))
            return NotPerformed(OutsideScreensReason(x, y));
        XTestFakeMotionEvent(display_, screen, x, y, CurrentTime);
        XSync(display_, False);
        return Performed();
    }
    bool cursorPos(int& x, int& y) override {
        std::lock_guard lock(mutex_);
        Window root = 0, child = 0;
        int windowX = 0, windowY = 0;
        unsigned mask = 0;
        return XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &windowX,
                             &windowY, &mask);
    }
    Outcome leftButtonDown() override { return sendButton(True); }
    Outcome leftButtonUp() override { return sendButton(False); }

    // Polled every few milliseconds while a run goes on: the query's round trip goes over a
    // connection of its own, so that it never holds up a key or a click of a run.
    bool keyIsDown(uint8_t virtualKey) override {
        KeyCode kc = 0;
        {
            std::lock_guard lock(mutex_);
            kc = keycodeFor(virtualKey);
        }
        if (kc == 0) return false;
        char keys[32] = {};
        {
            std::lock_guard lock(pollMutex_);
            if (!poll_ && !pollFailed_) {
                poll_ = XOpenDisplay(DisplayString(display_));
                pollFailed_ = !poll_;
            }
            if (poll_) XQueryKeymap(poll_, keys);
        }
        if (pollFailed_) {  // no second connection to be had: the shared one, then
            std::lock_guard lock(mutex_);
            XQueryKeymap(display_, keys);
        }
        return (static_cast<unsigned char>(keys[kc / 8]) >> (kc % 8)) & 1;
    }

private:
    // The map as the server last announced it. Reads the notices that have arrived (without
    // a round trip); this also keeps the connection's event queue from growing. Reading the
    // socket is a system call or two: it is done at most once a millisecond, which a key's
    // lookup and its press share, and each synced request reads the socket besides.
    const KeyboardMap& current() {
        const auto now = std::chrono::steady_clock::now();
        int mode = QueuedAlready;
        if (now - lastRead_ >= std::chrono::milliseconds(1)) {
            mode = QueuedAfterReading;
            lastRead_ = now;
        }
        while (XEventsQueued(display_, mode) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
                stale_ = true;
            } else if (event.type == xkbEvent_) {
                const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
                if (xkb.any.xkb_type == XkbStateNotify)
                    group_ = xkb.state.group;
                else if (xkb.any.xkb_type == XkbMapNotify ||
                         xkb.any.xkb_type == XkbNewKeyboardNotify)
                    stale_ = true;
            }
        }
        if (stale_ || !map_.loaded()) {
            map_.load(display_);
            stale_ = false;
            group_ = -1;  // load read the group itself
        }
        if (group_ >= 0) map_.setGroup(group_);
        return map_;
    }

    KeyCode keycodeFor(uint8_t virtualKey) {
        KeyCode kc = current().keycodeOf(virtualKey);
        // Keys no layout key reads as (VK_SHIFT, VK_CONTROL, VK_MENU) by their keysym.
        if (kc == 0) {
            if (const auto keysym = KeysymForVirtualKey(virtualKey))
                kc = XKeysymToKeycode(display_, KeySym(*keysym));
        }
        return kc;
    }

    Outcome sendKey(uint8_t virtualKey, Bool down) {
        std::lock_guard lock(mutex_);
        const KeyCode kc = keycodeFor(virtualKey);
        // Keycode 0 would be a protocol error, which ends the process under Xlib's default
        // handler: a key the keyboard lacks is not pressed.
        if (kc == 0) return NotPerformed(NoKeyReason(virtualKey));
        XTestFakeKeyEvent(display_, kc, down, CurrentTime);
        XSync(display_, False);
        return Performed();
    }

    Outcome sendButton(Bool down) {
        std::lock_guard lock(mutex_);
        XTestFakeButtonEvent(display_, Button1, down, CurrentTime);
        XSync(display_, False);
        return Performed();
    }

    std::mutex mutex_;
    Display* const display_;
    std::mutex pollMutex_;
    Display* poll_ = nullptr;  // keyIsDown's, opened at its first call
    std::atomic<bool> pollFailed_{false};
    const int xkbEvent_;
    KeyboardMap map_;
    bool stale_ = true;
    std::chrono::steady_clock::time_point lastRead_{};
    int group_ = -1;  // a group announced since the last load; -1: none
};

}  // namespace

SystemDesktop OpenX11Desktop() {
    const char* name = XDisplayName(nullptr);  // what XOpenDisplay(nullptr) will try
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {nullptr, NoDisplayProblem(name), {}};

    int event = 0, error = 0, major = 0, minor = 0;
    const bool hasXTest = XTestQueryExtension(display, &event, &error, &major, &minor);
    int opcode = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    const bool hasXkb = XkbQueryExtension(display, &opcode, &event, &error, &xkbMajor, &xkbMinor);
    if (!hasXTest || !hasXkb) {
        XCloseDisplay(display);
        return {nullptr, Tr("X11Desktop", "X显示缺少XTest或XKB扩展：") + (name ? name : ""), {}};
    }
    return {std::make_unique<X11Desktop>(display, event), {}, {}};
}

}  // namespace padex::platform::x11
