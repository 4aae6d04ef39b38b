/*
 * Plays the desktop end of EIS connections on a background thread and records the input that
 * reaches it as short text lines. The thread polls the libeis descriptor and a pipe, then
 * dispatches and drains events under a mutex, which also guards the handing out of new client
 * sockets and the reading of the record. A client's connect event is answered with a seat, and its
 * seat bind with devices, after which its keys, moves and buttons arrive. Stop and disconnect
 * requests are atomic flags, with a byte in the pipe to cut the poll short.
 */
#include "FakeEis.h"

#include <libeis.h>
#include <poll.h>
#include <unistd.h>

#include <QString>
#include <string>

FakeEis::FakeEis(std::vector<FakeEisRegion> regions, bool pointerPerRegion)
    : regions_(std::move(regions)), pointerPerRegion_(pointerPerRegion), eis_(eis_new(nullptr)) {
    eis_setup_backend_fd(eis_);
    // With no pipe both ends stay -1: poll skips negative descriptors, so flags are then noticed
    // at its 100 ms timeout.
    if (::pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
    // Started last, since loop() uses the context and the pipe at once.
    thread_ = std::thread([this] { loop(); });
}

FakeEis::~FakeEis() {
    // The flag is set before the byte is written, so the woken loop sees it. The join must precede
    // eis_unref and the closes, as the loop uses all of these until it returns.
    stop_ = true;
    if (wake_[1] >= 0) (void)::write(wake_[1], "x", 1);
    thread_.join();
    eis_unref(eis_);
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

int FakeEis::addClient() {
    // libeis is not thread-safe: the loop holds the same lock while it dispatches.
    std::lock_guard lock(mutex_);
    return eis_backend_fd_add_client(eis_);
}

void FakeEis::disconnectAll() {
    // Only asks: the client list is local to loop(), which does the work. Wait for connected() to
    // reach 0 to know it is done.
    disconnect_ = true;
    if (wake_[1] >= 0) (void)::write(wake_[1], "x", 1);
}

QStringList FakeEis::events() {
    std::lock_guard lock(mutex_);
    return events_;
}

void FakeEis::loop() {
    // Which pointer an event came on, where there are several.
    auto on = [this](eis_event* e) {
        // Gives, for example, " on pointer1", or nothing when a single pointer serves all regions.
        if (!pointerPerRegion_) return QString();
        return QStringLiteral(" on ") +
               QString::fromUtf8(eis_device_get_name(eis_event_get_device(e)));
    };
    std::vector<eis_client*> clients;
    while (!stop_) {
        pollfd fds[2] = {{eis_get_fd(eis_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        ::poll(fds, 2, 100);
        if (fds[1].revents & POLLIN) {
            char buf[16];
            (void)::read(wake_[0], buf, sizeof buf);
        }
        std::lock_guard lock(mutex_);
        // The exchange takes the request once; several calls before this turn count as one.
        if (disconnect_.exchange(false)) {
            for (eis_client* c : clients) {
                eis_client_disconnect(c);
                eis_client_unref(c);
            }
            // Emptied so that a disconnect event for one of these clients finds nothing to release
            // a second time.
            clients.clear();
            // The goodbye goes out now, not at the next turn of the loop.
            eis_dispatch(eis_);
            // Set after the dispatch, so whoever sees 0 knows the goodbye was already handled.
            connected_ = 0;
        }
        eis_dispatch(eis_);
        while (eis_event* e = eis_get_event(eis_)) {
            switch (eis_event_get_type(e)) {
                case EIS_EVENT_CLIENT_CONNECT: {
                    eis_client* client = eis_event_get_client(e);
                    eis_client_connect(client);
                    // The event only lends the client; this reference keeps the pointer valid
                    // after the event is released, until a disconnect or the loop's end.
                    clients.push_back(eis_client_ref(client));
                    connected_ = int(clients.size());
                    eis_seat* seat = eis_client_new_seat(client, "seat0");
                    eis_seat_configure_capability(seat, EIS_DEVICE_CAP_KEYBOARD);
                    eis_seat_configure_capability(seat, EIS_DEVICE_CAP_POINTER_ABSOLUTE);
                    eis_seat_configure_capability(seat, EIS_DEVICE_CAP_BUTTON);
                    eis_seat_add(seat);
                    eis_seat_unref(seat);
                    break;
                }
                case EIS_EVENT_CLIENT_DISCONNECT: {
                    eis_client* client = eis_event_get_client(e);
                    for (auto it = clients.begin(); it != clients.end(); ++it)
                        if (*it == client) {
                            eis_client_unref(*it);
                            clients.erase(it);
                            break;
                        }
                    connected_ = int(clients.size());
                    break;
                }
                case EIS_EVENT_SEAT_BIND: {
                    eis_seat* seat = eis_event_get_seat(e);
                    if (eis_event_seat_has_capability(e, EIS_DEVICE_CAP_KEYBOARD)) {
                        eis_device* keyboard = eis_seat_new_device(seat);
                        eis_device_configure_name(keyboard, "keyboard");
                        eis_device_configure_capability(keyboard, EIS_DEVICE_CAP_KEYBOARD);
                        // Capabilities must be set before the add, and a device starts paused: the
                        // client may send on it only after the resume.
                        eis_device_add(keyboard);
                        eis_device_resume(keyboard);
                        eis_device_unref(keyboard);
                    }
                    if (eis_event_seat_has_capability(e, EIS_DEVICE_CAP_POINTER_ABSOLUTE)) {
                        auto addPointer = [seat](const char* name, const FakeEisRegion* from,
                                                 const FakeEisRegion* to) {
                            eis_device* pointer = eis_seat_new_device(seat);
                            eis_device_configure_name(pointer, name);
                            eis_device_configure_capability(pointer,
                                                            EIS_DEVICE_CAP_POINTER_ABSOLUTE);
                            eis_device_configure_capability(pointer, EIS_DEVICE_CAP_BUTTON);
                            // Regions belong to the device's description, so they too come before
                            // the add. The range excludes its end.
                            for (const FakeEisRegion* r = from; r != to; ++r) {
                                eis_region* region = eis_device_new_region(pointer);
                                eis_region_set_offset(region, r->x, r->y);
                                eis_region_set_size(region, r->width, r->height);
                                eis_region_set_physical_scale(region, r->scale);
                                eis_region_add(region);
                                eis_region_unref(region);
                            }
                            eis_device_add(pointer);
                            eis_device_resume(pointer);
                            eis_device_unref(pointer);
                        };
                        const FakeEisRegion* all = regions_.data();
                        // Two regions give one "pointer" covering both, or "pointer0" and
                        // "pointer1" with one each. With no regions, the first way still adds a
                        // pointer, the second none.
                        if (!pointerPerRegion_)
                            addPointer("pointer", all, all + regions_.size());
                        else
                            for (size_t i = 0; i < regions_.size(); ++i)
                                addPointer(("pointer" + std::to_string(i)).c_str(), all + i,
                                           all + i + 1);
                    }
                    break;
                }
                case EIS_EVENT_KEYBOARD_KEY:
                    // Code, then 1 for press or 0 for release: "key 30 1".
                    events_ << QStringLiteral("key %1 %2")
                                   .arg(eis_event_keyboard_get_key(e))
                                   .arg(eis_event_keyboard_get_key_is_press(e) ? 1 : 0);
                    break;
                case EIS_EVENT_POINTER_MOTION_ABSOLUTE:
                    events_ << QStringLiteral("move %1 %2")
                                       .arg(eis_event_pointer_get_absolute_x(e))
                                       .arg(eis_event_pointer_get_absolute_y(e)) +
                                   on(e);
                    break;
                case EIS_EVENT_BUTTON_BUTTON:
                    events_ << QStringLiteral("button %1 %2")
                                       .arg(eis_event_button_get_button(e))
                                       .arg(eis_event_button_get_is_press(e) ? 1 : 0) +
                                   on(e);
                    break;
                default:
                    break;
            }
            eis_event_unref(e);
        }
    }
    for (eis_client* c : clients) eis_client_unref(c);
}
