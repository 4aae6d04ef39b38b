#pragma once
// An XRecord client on two connections of its own: every key event the X server processes,
// stamped with the monotonic clock when this process receives it. For the benchmarks that
// time a key to where it lands.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Xlib last: its macros clash with the C++ headers' names.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <poll.h>

namespace padex::bench {

using Clock = std::chrono::steady_clock;

struct KeyEvent {
    bool press;
    int keycode;
    Clock::time_point seen;
};

// Every key event the server processes, with the time this process received it.
class KeyListener {
public:
    bool start(const std::string& display) {
        control_ = XOpenDisplay(display.c_str());
        data_ = XOpenDisplay(display.c_str());
        if (!control_ || !data_) return false;
        int major = 0, minor = 0;
        if (!XRecordQueryVersion(control_, &major, &minor)) return false;
        XRecordClientSpec clients = XRecordAllClients;
        XRecordRange* range = XRecordAllocRange();
        range->device_events.first = KeyPress;
        range->device_events.last = KeyRelease;
        context_ = XRecordCreateContext(control_, 0, &clients, 1, &range, 1);
        XFree(range);
        XSync(control_, False);
        if (!context_) return false;
        if (!XRecordEnableContextAsync(data_, context_, &KeyListener::Intercept,
                                       reinterpret_cast<XPointer>(this)))
            return false;
        thread_ = std::thread([this] { Pump(); });
        return true;
    }
    ~KeyListener() {
        quit_ = true;
        if (thread_.joinable()) thread_.join();
        if (context_) {
            XRecordDisableContext(control_, context_);
            XRecordFreeContext(control_, context_);
            XSync(control_, False);
        }
        if (data_) XCloseDisplay(data_);
        if (control_) XCloseDisplay(control_);
    }

    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }
    // The next event of the kind (press or release) within the timeout.
    std::optional<KeyEvent> next(bool press, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            while (!events_.empty()) {
                const KeyEvent e = events_.front();
                events_.pop_front();
                if (e.press == press) return e;
            }
            if (cv_.wait_until(lock, deadline) == std::cv_status::timeout && events_.empty())
                return std::nullopt;
        }
    }

private:
    static void Intercept(XPointer self, XRecordInterceptData* data) {
        const Clock::time_point seen = Clock::now();
        auto* listener = reinterpret_cast<KeyListener*>(self);
        if (data->category == XRecordFromServer && data->data) {
            const auto* wire = reinterpret_cast<const xEvent*>(data->data);
            const int type = wire->u.u.type & 0x7F;
            if (type == KeyPress || type == KeyRelease) {
                std::lock_guard lock(listener->mutex_);
                listener->events_.push_back({type == KeyPress, wire->u.u.detail, seen});
                listener->cv_.notify_all();
            }
        }
        XRecordFreeData(data);
    }
    void Pump() {
        while (!quit_) {
            pollfd p{ConnectionNumber(data_), POLLIN, 0};
            poll(&p, 1, 50);
            XRecordProcessReplies(data_);
        }
    }

    Display* control_ = nullptr;
    Display* data_ = nullptr;
    XRecordContext context_ = 0;
    std::thread thread_;
    bool quit_ = false;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<KeyEvent> events_;
};

}  // namespace padex::bench
