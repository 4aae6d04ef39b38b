// platform/HotKey.h
#pragma once
// A system-wide hot key: a key that reaches this program whichever application has the focus.
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/ActivityLogSink.h"

namespace padex::platform {

class HotKey : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~HotKey() override = default;
    // Grabs virtualKey (a Windows virtual-key code, no modifiers) system-wide under id.
    // False when the system refuses (another client holds it, no display); problem() says why.
    virtual bool registerKey(int id, uint8_t virtualKey) = 0;
    virtual void unregisterKey(int id) = 0;
    virtual std::string problem() const = 0;
    // The native handle of the window that owns the keys, where the system ties a hot key to
    // a window (Windows); called before registerKey. Elsewhere ignored.
    virtual void setWindow(quintptr nativeWindow) { (void)nativeWindow; }
signals:
    void pressed(int id, uint8_t virtualKey);
};

// The backend of this system, chosen by the session: the desktop portal's global shortcut on
// Wayland, where no client may grab a key; X11 XGrabKey on the root window; Win32
// RegisterHotKey. later takes the lines of a refusal that comes after registerKey has
// returned (the portal answers later).
std::unique_ptr<HotKey> CreateSystemHotKey(ActivityLogSink* later = nullptr);

}  // namespace padex::platform
