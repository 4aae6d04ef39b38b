#pragma once
// The hot key on Windows: a HotKeyTable of the GUI thread, whose WM_HOTKEY messages a native
// event filter takes out of the thread's message queue.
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
    std::string problem() const override { return table_.problem(); }

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    HotKeyTable table_;
};

}  // namespace padex::platform::win32
