#pragma once
// How soon the window answers the window manager's _NET_WM_PING: a client message sent to the
// window on a connection of the benchmark's own, which the window's GUI thread answers by
// sending it back to the root window. The probe stands in for the window manager (none runs
// on the private server), so it may select the root's redirect events. Include after Qt.
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <optional>
#include <string>

namespace padex::bench {

class PingProbe {
public:
    ~PingProbe() {
        if (display_) XCloseDisplay(display_);
    }
    bool start(const std::string& display, unsigned long window) {
        display_ = XOpenDisplay(display.c_str());
        if (!display_) return false;
        window_ = Window(window);
        root_ = DefaultRootWindow(display_);
        protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
        ping_ = XInternAtom(display_, "_NET_WM_PING", False);
        XSelectInput(display_, root_, SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(display_, False);
        return true;
    }
    // The round trip in ms, or nothing when no answer came within timeout.
    std::optional<double> ping(std::chrono::milliseconds timeout) {
        using Clock = std::chrono::steady_clock;
        const long serial = ++serial_;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window_;
        e.xclient.message_type = protocols_;
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(ping_);
        e.xclient.data.l[1] = CurrentTime;
        e.xclient.data.l[2] = long(window_);
        e.xclient.data.l[3] = serial;  // the answer is a copy of the message
        const Clock::time_point sent = Clock::now();
        XSendEvent(display_, window_, False, NoEventMask, &e);
        XFlush(display_);
        const Clock::time_point deadline = sent + timeout;
        for (;;) {
            while (XPending(display_)) {
                XEvent in;
                XNextEvent(display_, &in);
                if (in.type == ClientMessage && in.xclient.message_type == protocols_ &&
                    Atom(in.xclient.data.l[0]) == ping_ && in.xclient.data.l[3] == serial)
                    return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            poll(&fd, 1, int(left.count()));
        }
    }

private:
    Display* display_ = nullptr;
    Window window_ = 0, root_ = 0;
    Atom protocols_ = 0, ping_ = 0;
    long serial_ = 0;
};

}  // namespace padex::bench
