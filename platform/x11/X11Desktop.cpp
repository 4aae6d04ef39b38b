#include "platform/x11/X11Desktop.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <bit>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/Language.h"
#include "platform/Session.h"
#include "platform/StartProgram.h"
#include "platform/x11/X11Keys.h"

namespace padex::platform::x11 {
namespace {

// The keyboard map as it is now. It is read afresh for every lookup: this connection reads
// no events, so Xlib's own copy would not follow a change of layout.
class KeyboardMap {
public:
    explicit KeyboardMap(Display* display)
        : desc_(XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd)) {
        XkbStateRec state;
        if (XkbGetState(display, XkbUseCoreKbd, &state) == Success) group_ = state.group;
    }
    ~KeyboardMap() {
        if (desc_) XkbFreeKeyboard(desc_, 0, True);
    }
    KeyboardMap(const KeyboardMap&) = delete;
    KeyboardMap& operator=(const KeyboardMap&) = delete;

    struct Place {
        KeyCode keycode;
        int shiftState;
    };

    // The first key, lowest keycode first and lowest level first, whose symbol in the current
    // group is the keysym, with the Windows shift state of that level.
    std::optional<Place> find(KeySym keysym) const {
        if (!desc_) return std::nullopt;
        for (int kc = desc_->min_key_code; kc <= desc_->max_key_code; ++kc) {
            const int group = groupOf(kc);
            if (group < 0) continue;
            const int levels = XkbKeyGroupWidth(desc_, kc, group);
            for (int level = 0; level < levels; ++level) {
                if (XkbKeySymEntry(desc_, kc, level, group) != keysym) continue;
                const int state = shiftStateOf(XkbKeyKeyType(desc_, kc, group), level);
                if (state >= 0) return Place{KeyCode(kc), state};
            }
        }
        return std::nullopt;
    }

    // The virtual key of a keycode, by its unshifted symbol or else by its place.
    uint8_t virtualKeyOf(int kc) const {
        const int group = groupOf(kc);
        if (group < 0) return 0;
        const uint8_t vk = VirtualKeyForKeysym(XkbKeySymEntry(desc_, kc, 0, group));
        return vk ? vk : VirtualKeyForPlace(unsigned(kc));
    }

    // The key that virtualKeyOf names vk; 0 when no key does.
    KeyCode keycodeOf(uint8_t vk) const {
        if (!desc_) return 0;
        for (int kc = desc_->min_key_code; kc <= desc_->max_key_code; ++kc)
            if (virtualKeyOf(kc) == vk) return KeyCode(kc);
        return 0;
    }

private:
    // The key's group for the current layout (groups beyond the key's own wrap round); -1 for
    // a key without symbols.
    int groupOf(int kc) const {
        const int groups = XkbKeyNumGroups(desc_, kc);
        return groups > 0 ? group_ % groups : -1;
    }

    static int shiftStateOf(XkbKeyTypePtr type, int level) {
        if (level == 0) return 0;
        int best = -1;
        for (int i = 0; i < type->map_count; ++i) {
            const XkbKTMapEntryRec& entry = type->map[i];
            if (!entry.active || entry.level != level) continue;
            const int state = ShiftStateForModifiers(entry.mods.mask);
            if (state >= 0 &&
                (best < 0 || std::popcount(unsigned(state)) < std::popcount(unsigned(best))))
                best = state;
        }
        return best;
    }

    XkbDescPtr desc_;
    int group_ = 0;
};

// One private connection, used by one thread at a time: runner threads call concurrently and
// Xlib needs no XInitThreads this way. Every request is synced, so an injected event has
// reached the server before the runner logs it and sleeps.
class X11Desktop final : public Desktop {
public:
    explicit X11Desktop(Display* display) : display_(display) {}
    ~X11Desktop() override { XCloseDisplay(display_); }

    bool startProgram(const std::string& commandLine) override {
        return StartProgramDetached(commandLine);
    }

    int16_t vkKeyScan(uint8_t character) override {
        const std::optional<CharacterKey> wanted = KeyForCharacter(character);
        if (!wanted) return -1;
        std::lock_guard lock(mutex_);
        const KeyboardMap map(display_);
        const std::optional<KeyboardMap::Place> place = map.find(wanted->keysym);
        if (!place) return -1;
        const uint8_t vk = map.virtualKeyOf(place->keycode);
        if (vk == 0) return -1;
        return int16_t(((place->shiftState | wanted->extraShiftState) << 8) | vk);
    }

    void keyDown(uint8_t virtualKey) override { sendKey(virtualKey, True); }
    void keyUp(uint8_t virtualKey) override { sendKey(virtualKey, False); }

    void setCursorPos(int x, int y) override {
        std::lock_guard lock(mutex_);
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
        XSync(display_, False);
    }
    bool cursorPos(int& x, int& y) override {
        std::lock_guard lock(mutex_);
        Window root = 0, child = 0;
        int windowX = 0, windowY = 0;
        unsigned mask = 0;
        return XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &windowX,
                             &windowY, &mask);
    }
    void leftButtonDown() override { sendButton(True); }
    void leftButtonUp() override { sendButton(False); }

private:
    void sendKey(uint8_t virtualKey, Bool down) {
        std::lock_guard lock(mutex_);
        KeyCode kc = KeyboardMap(display_).keycodeOf(virtualKey);
        if (kc == 0) {
            // Keys no layout key reads as (VK_SHIFT, VK_CONTROL, VK_MENU) by their keysym.
            if (const auto keysym = KeysymForVirtualKey(virtualKey))
                kc = XKeysymToKeycode(display_, KeySym(*keysym));
        }
        // Keycode 0 would be a protocol error, which ends the process under Xlib's default
        // handler: a key the keyboard lacks is not pressed.
        if (kc == 0) return;
        XTestFakeKeyEvent(display_, kc, down, CurrentTime);
        XSync(display_, False);
    }

    void sendButton(Bool down) {
        std::lock_guard lock(mutex_);
        XTestFakeButtonEvent(display_, Button1, down, CurrentTime);
        XSync(display_, False);
    }

    std::mutex mutex_;
    Display* const display_;
};

std::string Problem(std::string_view chinese, std::string_view english, const char* display) {
    std::string text(kLanguage == LanguageVariant::English ? english : chinese);
    return text + (display ? display : "");
}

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
        return {nullptr,
                Problem("X显示缺少XTest或XKB扩展：",
                        "X display lacks the XTest or XKB extension: ", name),
                {}};
    }
    return {std::make_unique<X11Desktop>(display), {}, {}};
}

}  // namespace padex::platform::x11
