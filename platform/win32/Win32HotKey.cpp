#include "platform/win32/Win32HotKey.h"

#include <windows.h>

#include <QCoreApplication>

namespace padex::platform::win32 {

Win32HotKey::Win32HotKey(QObject* parent) : HotKey(parent) {
    if (auto* app = QCoreApplication::instance()) app->installNativeEventFilter(this);
}

Win32HotKey::~Win32HotKey() {
    if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool Win32HotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // Qt's event loop shows a message as it takes it from the queue; a modal loop of the
    // system's (a file dialog, a message box) dispatches it to the window procedure, which
    // shows it as a generic message. Taken at the first sight, it is not seen twice.
    if (eventType != "windows_generic_MSG" && eventType != "windows_dispatcher_MSG") return false;
    const MSG& msg = *static_cast<const MSG*>(message);
    const uint8_t key = table_.keyOf(msg);
    if (!key) return false;
    emit pressed(int(msg.wParam), key);
    return true;
}

}  // namespace padex::platform::win32
