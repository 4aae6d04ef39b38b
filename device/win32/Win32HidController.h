#pragma once
// The controller on Windows. Its list is the board's HID interfaces (paths naming
// VID_5131&PID_2019) that speak the board's reports and may be opened (read-write, or at
// least read-only), with the system's report lengths (HidP_GetCaps); no other device is
// opened. The arrivals and removals of HID interfaces come to a message-only window
// registered for the HID class; those of the board start a scan on a thread of its own (a
// burst of them, a board with several interfaces, makes one scan), and its result comes back
// to the GUI thread. deviceChange is raised after the first scan, and after a later one only
// when the list differs or an interface of it has come or gone since: a board that did not
// change stays open. The board's I/O is the system's overlapped calls (Win32BoardLink).
#include <QTimer>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "device/HidController.h"
#include "device/HidapiDevice.h"

namespace padex::device {

class DeviceNotifier;
struct BoardNotice;

class Win32HidController : public HidController {
    Q_OBJECT
public:
    static constexpr int kCoalesceMs = 200;

    using Entry = HidapiEntry;
    using Pool = HidapiPool;

    struct Scan {
        std::vector<Entry> entries;
        std::vector<std::string> blocked;  // the board's interfaces that cannot be opened
    };
    // What the controller asks of the system; a test replaces any part, the parts left
    // empty are the real ones.
    struct System {
        // The board's interfaces present now. Runs off the GUI thread.
        std::function<Scan()> scan;
        // Opens a listed interface read-write; null when it cannot be opened.
        HidapiOpen open;
    };

    explicit Win32HidController(QObject* parent = nullptr);
    explicit Win32HidController(System system, QObject* parent = nullptr);
    ~Win32HidController() override;

    void enumerate(const std::function<bool(HidDevice& dev, int idx)>& cb) override;
    std::unique_ptr<HidDevice> checkOutByIndex(int idx) override;

    // The window the device notices come to (an HWND), for tests that send it some.
    quintptr noticeWindow() const;
    // Scans started so far.
    int scans() const { return scans_; }

private:
    struct Life;
    void noticed(const BoardNotice& notice);
    void startScan();
    void scanned(Scan scan, const std::set<std::string>& marked);

    System system_;
    std::shared_ptr<Pool> pool_;
    std::shared_ptr<Life> life_;
    std::unique_ptr<DeviceNotifier> notifier_;
    std::vector<Entry> list_;
    std::set<std::string> blocked_;   // boards' interfaces already named as not to be opened
    std::set<std::string> unopened_;  // interfaces whose open failed, already named
    std::set<std::string> marked_;    // interfaces that came or went since the last scan began
    // Interfaces whose removal was told and no arrival since (folded paths).
    std::shared_ptr<std::set<std::string>> gone_;
    QTimer coalesce_;
    bool first_ = true;
    bool scanning_ = false;
    bool again_ = false;  // a notice came during the scan: scan once more after it
    int scans_ = 0;
};

}  // namespace padex::device
