#include "platform/portal/EisLink.h"

#include <libei.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <vector>

#include "platform/portal/EisRegions.h"

namespace padex::platform::portal {
namespace {

constexpr uint32_t kEvdevLeftButton = 0x110;  // BTN_LEFT
// The desktop names a handful of seats and devices; more are refused, not held.
constexpr size_t kMaxDevices = 16;
constexpr size_t kMaxRegions = 64;
constexpr int kMaxTurns = 16;  // reads of one pump

struct Device {
    ei_device* device = nullptr;  // referenced
    bool resumed = false;
};

int Remaining(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    return left > 0 ? int(left) : 0;
}

}  // namespace

struct EisLink::State {
    std::vector<Device> devices;
    uint32_t sequence = 0;
    bool pongSeen = false;
    ei_device* moved = nullptr;  // the device of the last move; compared, never dereferenced
    bool buttonDown = false;

    ei_device* with(ei_device_capability cap) const {
        for (const Device& d : devices)
            if (d.resumed && ei_device_has_capability(d.device, cap)) return d.device;
        return nullptr;
    }
    Device* find(ei_device* device) {
        if (!device) return nullptr;
        for (Device& d : devices)
            if (d.device == device) return &d;
        return nullptr;
    }
    void drop(ei_device* device) {
        for (auto it = devices.begin(); it != devices.end(); ++it)
            if (it->device == device) {
                if (moved == device) moved = nullptr;
                ei_device_unref(it->device);
                devices.erase(it);
                return;
            }
    }
};

std::unique_ptr<EisLink> EisLink::Connect(int fd, int timeoutMs, std::string* problem) {
    struct ei* ei = ei_new_sender(nullptr);
    if (!ei) {
        ::close(fd);
        if (problem) *problem = "libei: no context";
        return nullptr;
    }
    ei_configure_name(ei, "padex-config");
    if (const int rc = ei_setup_backend_fd(ei, fd); rc != 0) {  // the fd is ei's from here
        ei_unref(ei);
        if (problem)
            *problem = "libei: the portal's socket was refused (" + std::to_string(rc) + ")";
        return nullptr;
    }
    std::unique_ptr<EisLink> link(new EisLink(ei));
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Both kinds are waited for while time remains: the desktop resumes them one by one.
    while (link->connected() && !(link->hasKeyboard() && link->hasPointer()) && Remaining(end) > 0)
        link->pump(Remaining(end));
    if (!link->connected() || !(link->hasKeyboard() || link->hasPointer())) {
        if (problem)
            *problem = link->connected() ? "EIS: no keyboard or pointer was given in time"
                                         : "EIS: the desktop ended the connection";
        return nullptr;
    }
    return link;
}

EisLink::EisLink(struct ei* ei) : ei_(ei), state_(std::make_unique<State>()) {}

EisLink::~EisLink() { end(); }

void EisLink::end() {
    if (!ei_) return;
    for (Device& d : state_->devices) ei_device_unref(d.device);
    state_->devices.clear();
    state_->moved = nullptr;
    ei_unref(ei_);
    ei_ = nullptr;
}

bool EisLink::hasKeyboard() const { return state_->with(EI_DEVICE_CAP_KEYBOARD) != nullptr; }

bool EisLink::hasPointer() const {
    return state_->with(EI_DEVICE_CAP_POINTER_ABSOLUTE) && state_->with(EI_DEVICE_CAP_BUTTON);
}

void EisLink::pump(int timeoutMs) {
    if (!ei_) return;
    pollfd p{ei_get_fd(ei_), POLLIN, 0};
    if (timeoutMs > 0 && ::poll(&p, 1, timeoutMs) <= 0) return;
    // What has arrived is read to its end: the desktop's goodbye and the socket's close may
    // come in two reads, and a key must not go to a link that is already over. Bounded, so a
    // desktop that never stops talking cannot hold the run here.
    for (int turn = 0; ei_ && turn < kMaxTurns; ++turn) {
        ei_dispatch(ei_);
        if (handleEvents()) return end();
        p.revents = 0;
        if (::poll(&p, 1, 0) <= 0) break;
    }
}

// True once the desktop has ended the connection.
bool EisLink::handleEvents() {
    bool disconnected = false;
    while (ei_event* e = ei_get_event(ei_)) {
        ei_device* device = ei_event_get_device(e);
        switch (ei_event_get_type(e)) {
            case EI_EVENT_SEAT_ADDED:
                ei_seat_bind_capabilities(ei_event_get_seat(e), EI_DEVICE_CAP_KEYBOARD,
                                          EI_DEVICE_CAP_POINTER_ABSOLUTE, EI_DEVICE_CAP_BUTTON,
                                          nullptr);
                break;
            case EI_EVENT_DEVICE_ADDED:
                if (state_->devices.size() < kMaxDevices)
                    state_->devices.push_back({ei_device_ref(device), false});
                break;
            case EI_EVENT_DEVICE_RESUMED:
                if (Device* d = state_->find(device)) {
                    d->resumed = true;
                    ei_device_start_emulating(device, ++state_->sequence);
                }
                break;
            case EI_EVENT_DEVICE_PAUSED:
                if (Device* d = state_->find(device)) d->resumed = false;
                break;
            case EI_EVENT_DEVICE_REMOVED:
                state_->drop(device);
                break;
            case EI_EVENT_PONG:
                state_->pongSeen = true;
                break;
            case EI_EVENT_DISCONNECT:
                disconnected = true;
                break;
            default:
                break;
        }
        ei_event_unref(e);
    }
    return disconnected;
}

void EisLink::key(int evdevCode, bool down) {
    ei_device* keyboard = ei_ ? state_->with(EI_DEVICE_CAP_KEYBOARD) : nullptr;
    if (!keyboard) return;
    ei_device_keyboard_key(keyboard, uint32_t(evdevCode), down);
    ei_device_frame(keyboard, ei_now(ei_));
}

// A desktop may name one absolute device for all its screens, or one per screen: the point
// goes to the device whose regions hold it, in that device's coordinates.
bool EisLink::moveTo(int x, int y) {
    if (!ei_) return false;
    size_t screens = 0;
    std::optional<EisPoint> point;
    ei_device* pointer = nullptr;
    for (const Device& d : state_->devices) {
        if (!d.resumed || !ei_device_has_capability(d.device, EI_DEVICE_CAP_POINTER_ABSOLUTE))
            continue;
        std::vector<EisRegion> regions;
        for (size_t i = 0; i < kMaxRegions; ++i) {
            ei_region* r = ei_device_get_region(d.device, i);
            if (!r) break;
            regions.push_back({double(ei_region_get_x(r)), double(ei_region_get_y(r)),
                               double(ei_region_get_width(r)), double(ei_region_get_height(r)),
                               ei_region_get_physical_scale(r)});
        }
        screens += regions.size();
        if (!point && (point = ToEisPoint(regions, x, y))) pointer = d.device;
    }
    if (!point) return false;
    // A desktop may hold the pointer at the edge between two screens for the first part of a
    // move across it (KDE's edge barrier takes 100 pixels of it): the pointer lands short of
    // the point, on the wrong screen or the right one's edge. It first goes to the middle of
    // the point's screen, far past any such barrier, and from there, within that screen, to
    // the point. Not while the button is held: a drag goes straight.
    if (screens > 1 && !state_->buttonDown) {
        ei_device_pointer_motion_absolute(pointer, point->centreX, point->centreY);
        ei_device_frame(pointer, ei_now(ei_));
    }
    ei_device_pointer_motion_absolute(pointer, point->x, point->y);
    ei_device_frame(pointer, ei_now(ei_));
    state_->moved = pointer;
    return true;
}

void EisLink::leftButton(bool down) {
    if (!ei_) return;
    // The button of the device that moved, where it has one: the press goes to its screen.
    ei_device* buttons = nullptr;
    if (const Device* d = state_->find(state_->moved);
        d && d->resumed && ei_device_has_capability(d->device, EI_DEVICE_CAP_BUTTON))
        buttons = d->device;
    if (!buttons) buttons = state_->with(EI_DEVICE_CAP_BUTTON);
    if (!buttons) return;
    state_->buttonDown = down;
    ei_device_button_button(buttons, kEvdevLeftButton, down);
    ei_device_frame(buttons, ei_now(ei_));
}

bool EisLink::sync(int timeoutMs) {
    if (!ei_) return false;
    struct ei_ping* ping = ei_new_ping(ei_);
    if (!ping) return false;
    state_->pongSeen = false;
    ei_ping(ping);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ei_ && !state_->pongSeen && Remaining(end) > 0) pump(Remaining(end));
    ei_ping_unref(ping);
    return state_->pongSeen;
}

}  // namespace padex::platform::portal
