#include "platform/x11/X11HotKey.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Translate.h"
#include "platform/x11/X11Keys.h"

namespace padex::platform::x11 {
namespace {

// Xlib reports a refused grab asynchronously, through the process-wide error handler. The
// trap is set around one synced batch of grabs on our own connection; errors of any other
// connection (the desktop's, on a runner thread) go on to the handler that was there before.
struct ErrorTrap {
    static inline Display* watched = nullptr;
    static inline bool refused = false;
    static inline XErrorHandler previous = nullptr;

    static int Handle(Display* display, XErrorEvent* error) {
        if (display == watched) {
            if (error->error_code == BadAccess) refused = true;
            return 0;
        }
        return previous ? previous(display, error) : 0;
    }

    explicit ErrorTrap(Display* display) {
        XSync(display, False);  // earlier errors are not ours to catch
        watched = display;
        refused = false;
        previous = XSetErrorHandler(&ErrorTrap::Handle);
    }
    ~ErrorTrap() {
        XSync(watched, False);
        XSetErrorHandler(previous);
        watched = nullptr;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    bool sawRefusal() {
        XSync(watched, False);
        return refused;
    }
};

}  // namespace

struct X11HotKey::DisplayHandle {
    Display* display = nullptr;
    ~DisplayHandle() {
        if (display) XCloseDisplay(display);
    }
};

X11HotKey::X11HotKey(QObject* parent)
    : HotKey(parent), display_(std::make_unique<DisplayHandle>()) {
    const char* name = XDisplayName(nullptr);
    display_->display = XOpenDisplay(nullptr);
    if (!display_->display) {
        problem_ = Tr("X11HotKey", "无法打开X显示：") + (name ? name : "");
        return;
    }
    notifier_ =
        new QSocketNotifier(ConnectionNumber(display_->display), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
    // A round trip (XSync) may move events into Xlib's queue, which the socket will not
    // announce again: look there before the thread waits.
    if (auto* dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (XEventsQueued(display_->display, QueuedAlready) > 0) readEvents();
        });
}

X11HotKey::~X11HotKey() {
    if (display_->display)
        for (const auto& [id, grab] : grabs_) ungrab(grab);
}

unsigned X11HotKey::numLockMask() const {
    Display* d = display_->display;
    const KeyCode numLock = XKeysymToKeycode(d, XK_Num_Lock);
    unsigned mask = 0;
    XModifierKeymap* map = XGetModifierMapping(d);
    if (!map) return Mod2Mask;
    for (int mod = 0; mod < 8; ++mod)
        for (int k = 0; k < map->max_keypermod; ++k)
            if (numLock && map->modifiermap[mod * map->max_keypermod + k] == numLock)
                mask = 1u << mod;
    XFreeModifiermap(map);
    return mask ? mask : Mod2Mask;
}

bool X11HotKey::registerKey(int id, uint8_t virtualKey) {
    Display* d = display_->display;
    if (!d) return false;
    unregisterKey(id);
    const std::optional<KeysymValue> keysym = KeysymForVirtualKey(virtualKey);
    const KeyCode keycode = keysym ? XKeysymToKeycode(d, KeySym(*keysym)) : 0;
    if (!keycode) {
        problem_ = Tr("X11HotKey", "键盘上没有这个键：") + std::to_string(virtualKey);
        return false;
    }
    const unsigned num = numLockMask();
    const Grab grab{virtualKey, keycode, num};
    bool refused = false;
    {
        ErrorTrap trap(d);
        // The key alone, and with Caps Lock and Num Lock on: those locks are modifiers to X.
        for (unsigned mods : {0u, unsigned(LockMask), num, num | LockMask})
            XGrabKey(d, keycode, mods, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
        refused = trap.sawRefusal();
        if (refused) ungrab(grab);  // the variants that were granted
    }
    if (refused) {
        problem_ = Tr("X11HotKey", "另一个程序已占用这个热键");
        return false;
    }
    grabs_[id] = grab;
    problem_.clear();
    return true;
}

void X11HotKey::unregisterKey(int id) {
    const auto it = grabs_.find(id);
    if (it == grabs_.end()) return;
    ungrab(it->second);
    grabs_.erase(it);
    XSync(display_->display, False);  // given back before anyone else asks for it
}

void X11HotKey::ungrab(const Grab& grab) {
    Display* d = display_->display;
    const unsigned num = grab.numLock;
    for (unsigned mods : {0u, unsigned(LockMask), num, num | LockMask})
        XUngrabKey(d, int(grab.keycode), mods, DefaultRootWindow(d));
}

void X11HotKey::readEvents() {
    Display* d = display_->display;
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type != KeyPress) continue;
        // A receiver may unregister: take the matches before telling anyone.
        std::vector<std::pair<int, uint8_t>> hits;
        for (const auto& [id, grab] : grabs_)
            if (grab.keycode == event.xkey.keycode) hits.emplace_back(id, grab.virtualKey);
        for (const auto& [id, vk] : hits) emit pressed(id, vk);
    }
}

}  // namespace padex::platform::x11
