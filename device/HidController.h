#pragma once
// The HID controller seam. The window sees boards only through this interface; hidapi and
// the simulated board sit behind it. Every call is made on the GUI thread; the only other
// threads are the per-device readers, which hand each input report to the GUI thread
// synchronously (the reader waits until the data handler has returned).
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace padex::device {

struct HidAttributes {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

struct HidCaps {
    uint16_t inputReportByteLength = 0;   // including the report-ID byte
    uint16_t outputReportByteLength = 0;  // including the report-ID byte
};

class HidDevice;

// Runs on the GUI thread. data points at the bytes after the report ID; size counts them.
using HidDataEvent =
    std::function<void(HidDevice& dev, uint8_t reportId, const uint8_t* data, uint16_t size)>;

// A device of the controller's list. Objects handed to the enumeration callback belong to
// the controller; a checked-out object belongs to its caller until destroyed.
class HidDevice {
public:
    virtual ~HidDevice() = default;
    virtual HidAttributes attributes() const = 0;
    virtual HidCaps caps() const = 0;
    virtual bool hasReadWriteAccess() const = 0;
    // A label for log lines about this device (its path).
    virtual std::string name() const = 0;
    // Set (non-empty) starts the reader of a checked-out device with read-write access;
    // an empty event stops and joins it.
    virtual void setDataEvent(HidDataEvent event) = 0;
    // Synchronous write of one output report; returns the bytes written, 0 on failure.
    virtual int writeFile(const uint8_t* data, int length) = 0;
};

class HidController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~HidController() override = default;

    // Calls cb once for every plugged-in HID device of the list, in list order; stops when
    // cb returns false. idx is the position in the controller's list.
    virtual void enumerate(const std::function<bool(HidDevice& dev, int idx)>& cb) = 0;

    // The device at idx for exclusive use, or null when idx is out of range or the device
    // is already checked out. Destroying the returned object stops and joins its reader,
    // closes it and puts a fresh object for the same device back into the list (a device
    // no longer plugged in is dropped instead).
    virtual std::unique_ptr<HidDevice> checkOutByIndex(int idx) = 0;

    // Boards attached at the last enumeration that this user may not open (no udev rule,
    // no permission); they are not in the list.
    virtual int inaccessibleBoards() const { return 0; }

signals:
    // Raised once shortly after the event loop starts and after every change of the set of
    // HID devices.
    void deviceChange();
    // Something the user should know and can mend, such as a board that is attached but may
    // not be opened, or a bound board whose replies stopped; the window logs it. Raised on
    // the GUI thread.
    void problem(const QString& text);
};

}  // namespace padex::device
