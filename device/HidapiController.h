#pragma once
// The controller on hidapi's hidraw backend. Its list is every HID device hidapi reports,
// in the order it reports them, that can be opened (read-write, or at least read-only) and
// whose report descriptor can be read; it is taken anew at every enumeration. Device-set
// changes come from a udev monitor on the hidraw subsystem; a burst of them (a device
// with several interfaces) makes one deviceChange.
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "device/HidController.h"
#include "device/HidapiDevice.h"

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace padex::device {

class HidapiController : public HidController {
    Q_OBJECT
public:
    static constexpr int kCoalesceMs = 200;

    explicit HidapiController(QObject* parent = nullptr);
    ~HidapiController() override;

    void enumerate(const std::function<bool(HidDevice& dev, int idx)>& cb) override;
    std::unique_ptr<HidDevice> checkOutByIndex(int idx) override;

    using Entry = HidapiEntry;
    using Pool = HidapiPool;

private:
    void startMonitor();
    void drainMonitor();

    std::shared_ptr<Pool> pool_;
    std::vector<Entry> list_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    QTimer coalesce_;
};

}  // namespace padex::device
