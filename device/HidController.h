#pragma once
// The HID controller seam. The window sees boards only through this interface; hidapi and
// the simulated board sit behind it. Every call is made on the GUI thread, except
// postWrite, which any thread may call. A bound board has a reader and a writer thread of
// its own: the data handler runs on the reader, and what the window must show of a reply
// the handler posts to it, so a busy window never holds a board's reports.
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ActivityLogSink.h"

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

// Runs on the device's reader thread. data points at the bytes after the report ID; size
// counts them.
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
    // Any thread: queues one output report for the device's writer thread and returns at
    // once; done is told the bytes written (0 on failure) on that thread, before a reply
    // that arrives meanwhile reaches the data handler. False, and done never called, when
    // the device's queue is full (a board that stalls its writes). Devices without a
    // writer thread write here and now.
    virtual bool postWrite(std::vector<uint8_t> report, std::function<void(int written)> done) {
        const int written = writeFile(report.data(), int(report.size()));
        if (done) done(written);
        return true;
    }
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

public:
    // Where the controller writes what the user should know and can mend, such as a board
    // that is attached but may not be opened, or a bound board whose replies stopped; null:
    // nowhere. Set, unset and written on the GUI thread.
    void setLog(ActivityLogSink* log) { log_ = log; }
    void problem(const QString& text) {
        if (log_) log_->log(text);
    }

private:
    ActivityLogSink* log_ = nullptr;
};

}  // namespace padex::device
