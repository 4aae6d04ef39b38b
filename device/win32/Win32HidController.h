#pragma once
// The controller on hidapi's Windows backend. Its list is every HID device hidapi reports,
// in its order, that can be opened (read-write, or at least read-only); the report lengths
// are the system's own (HidP_GetCaps). Device-set changes arrive as WM_DEVICECHANGE at the
// program's top-level windows, seen through a native event filter; a burst of them (a
// device with several interfaces) makes one deviceChange.
#include <QAbstractNativeEventFilter>
#include <QTimer>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "device/HidController.h"
#include "device/HidapiDevice.h"

namespace padex::device {

class Win32HidController : public HidController, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    static constexpr int kCoalesceMs = 200;

    explicit Win32HidController(QObject* parent = nullptr);
    ~Win32HidController() override;

    void enumerate(const std::function<bool(HidDevice& dev, int idx)>& cb) override;
    std::unique_ptr<HidDevice> checkOutByIndex(int idx) override;

    using Entry = HidapiEntry;
    using Pool = HidapiPool;

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    std::shared_ptr<Pool> pool_;
    std::vector<Entry> list_;
    std::set<std::string> blocked_;   // boards' nodes already named as not to be opened
    std::set<std::string> unopened_;  // nodes whose open failed, already named
    QTimer coalesce_;
};

}  // namespace padex::device
