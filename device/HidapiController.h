#pragma once
// The controller on hidapi's hidraw backend. Its list is every HID device hidapi reports,
// in the order it reports them, that may be opened (read-write, or at least read-only) and
// whose report descriptor can be read; it is taken anew at every enumeration. Device-set
// changes come from a udev monitor on the hidraw subsystem (the kernel's own events where
// no udev daemon runs); a burst of them (a device with several interfaces) makes one
// deviceChange.
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "device/HidController.h"
#include "device/HidapiDevice.h"
#include "device/ReportDescriptor.h"

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace padex::device {

class HidapiController : public HidController {
    Q_OBJECT
public:
    static constexpr int kCoalesceMs = 200;

    struct Node {
        std::string path;
        HidAttributes attributes;
    };
    using Entry = HidapiEntry;
    using Link = HidapiLink;
    using Pool = HidapiPool;

    // What the controller asks of the system. A test replaces any part; the parts left
    // empty are the real ones.
    struct System {
        // Every HID node hidapi lists, each once, in its order.
        std::function<std::vector<Node>()> nodes;
        // 1: the node may be opened read-write, 0: read-only, -1: not at all. Asked of the
        // permissions, without opening the node (an open wakes the device).
        std::function<int(const std::string& path)> access;
        std::function<std::optional<ReportLengths>(const std::string& path)> lengths;
        // The physical device a node belongs to, the same for all its interfaces.
        std::function<std::string(const std::string& path)> deviceOf;
        // The device behind a node now, new at every plug-in (its HID device in sysfs);
        // empty when the node has gone.
        std::function<std::string(const std::string& path)> instanceOf;
        // A udev daemon runs: it announces devices once its rules have set their access.
        std::function<bool()> udevRuns;
        // Opens a listed node read-write; null when it cannot be opened.
        HidapiOpen open;
    };

    explicit HidapiController(QObject* parent = nullptr);
    explicit HidapiController(System system, QObject* parent = nullptr);
    ~HidapiController() override;

    void enumerate(const std::function<bool(HidDevice& dev, int idx)>& cb) override;
    std::unique_ptr<HidDevice> checkOutByIndex(int idx) override;
    int inaccessibleBoards() const override { return int(blocked_.size()); }

private:
    void startMonitor();
    void drainMonitor();
    void noteBlockedBoards(const std::vector<std::pair<std::string, std::string>>& blocked);

    System system_;
    std::shared_ptr<Pool> pool_;
    std::vector<Entry> list_;
    std::set<std::string> blocked_;   // boards already named as not to be opened
    std::set<std::string> unopened_;  // nodes whose open failed, already named
    QString startNote_;               // said once the window listens
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    QTimer coalesce_;
};

}  // namespace padex::device
