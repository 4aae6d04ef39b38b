/*
 * Reads the compositor's keyboard map over a short-lived Wayland connection. Each callback sets up
 * the next: the registry's globals give a seat, the seat's capabilities a keyboard, and the
 * keyboard's keymap event fills the string. They share one Fetch on the stack of
 * FetchWaylandKeymap and run inside its round trips, so the connection must end before that object
 * goes.
 */
#include "platform/portal/WaylandKeymap.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

namespace padex::platform::portal {
namespace {

// Real maps are some 60 KiB; a larger one is refused rather than copied.
constexpr uint32_t kMaxKeymapBytes = 1u << 20;
constexpr int kRoundTrips = 3;  // registry, seat capabilities, keyboard map

struct Fetch {
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    std::string keymap;
};

void OnKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    auto* fetch = static_cast<Fetch*>(data);
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0 && size <= kMaxKeymapBytes) {
        void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            const auto* text = static_cast<const char*>(map);
            // The size counts the closing NUL, so the copy stops at the first NUL, or at size if
            // there is none.
            fetch->keymap.assign(text, strnlen(text, size));
            munmap(map, size);
        }
    }
    // The descriptor is this client's to close with every event, a refused map included.
    close(fd);
}
void OnEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void OnLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void OnKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void OnRepeat(void*, wl_keyboard*, int32_t, int32_t) {}
// libwayland aborts on an event whose handler is null, so the unused events need their empty
// functions.
const wl_keyboard_listener kKeyboardListener{OnKeymap, OnEnter,     OnLeave,
                                             OnKey,    OnModifiers, OnRepeat};

void OnCapabilities(void* data, wl_seat* seat, uint32_t capabilities) {
    auto* fetch = static_cast<Fetch*>(data);
    // This event comes again when the seat's devices change; a keyboard already held is kept.
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !fetch->keyboard) {
        fetch->keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(fetch->keyboard, &kKeyboardListener, fetch);
    }
}
void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener{OnCapabilities, OnSeatName};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
    auto* fetch = static_cast<Fetch*>(data);
    if (fetch->seat || std::strcmp(interface, wl_seat_interface.name) != 0) return;
    constexpr uint32_t kSeatVersion = 4;  // the one that brought repeat_info
    // Binding a higher version than the compositor offers is a protocol error: 7 offered binds 4,
    // 3 offered binds 3.
    fetch->seat = static_cast<wl_seat*>(wl_registry_bind(
        registry, name, &wl_seat_interface, version < kSeatVersion ? version : kSeatVersion));
    wl_seat_add_listener(fetch->seat, &kSeatListener, fetch);
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener{OnGlobal, OnGlobalRemove};

}  // namespace

std::string FetchWaylandKeymap() {
    // Without a name libwayland would try "wayland-0" and complain on stderr.
    if (!std::getenv("WAYLAND_DISPLAY") && !std::getenv("WAYLAND_SOCKET")) return {};
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return {};
    Fetch fetch;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &fetch);
    // What a callback asks for is answered in the next round trip, hence several. A broken
    // connection ends the loop but still reaches the cleanup.
    for (int i = 0; i < kRoundTrips && fetch.keymap.empty(); ++i)
        if (wl_display_roundtrip(display) < 0) break;
    if (fetch.keyboard) wl_keyboard_destroy(fetch.keyboard);
    if (fetch.seat) wl_seat_destroy(fetch.seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return fetch.keymap;
}

}  // namespace padex::platform::portal
