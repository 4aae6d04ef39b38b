#pragma once
// The hot key on Windows: a HotKeyTable of the main window, whose WM_HOTKEY messages a native
// event filter takes out as Qt's event loop, or the window procedure inside a dialog's modal
// loop, sees them.
#include <QAbstractNativeEventFilter>
#include <string>

#include "platform/HotKey.h"
#include "platform/win32/HotKeyTable.h"

namespace padex::platform::win32 {

class Win32HotKey final : public HotKey, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Registers on the thread that calls registerKey, which must be the GUI thread.
    explicit Win32HotKey(QObject* parent = nullptr);
    ~Win32HotKey() override;

    bool registerKey(int id, uint8_t virtualKey) override { return table_.add(id, virtualKey); }
    void unregisterKey(int id) override { table_.remove(id); }
    void setWindow(quintptr nativeWindow) override {
        table_.setWindow(reinterpret_cast<HWND__*>(nativeWindow));
    }
    std::string problem() const override { return table_.problem(); }

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    HotKeyTable table_;
};

}  // namespace padex::platform::win32
