#pragma once
// The hot key on Windows: RegisterHotKey for this thread (no window), whose WM_HOTKEY
// messages a native event filter takes out of the GUI thread's message queue.
#include <QAbstractNativeEventFilter>
#include <map>
#include <string>

#include "platform/HotKey.h"

namespace padex::platform::win32 {

class Win32HotKey final : public HotKey, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Registers on the thread that calls registerKey, which must be the GUI thread.
    explicit Win32HotKey(QObject* parent = nullptr);
    ~Win32HotKey() override;

    bool registerKey(int id, uint8_t virtualKey) override;
    void unregisterKey(int id) override;
    std::string problem() const override { return problem_; }

    // The key of a WM_HOTKEY message for one of ours, or 0: message is a MSG*.
    uint8_t keyOf(const void* message) const;

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    std::map<int, uint8_t> keys_;
    std::string problem_;
};

}  // namespace padex::platform::win32
