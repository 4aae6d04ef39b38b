#pragma once
// The Windows controller's hidapi parts: hidapi's start, the list entries, and the device
// objects made from them — the one the enumeration callback sees and a checked-out device
// with its reader thread.
#include <QObject>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "device/HidController.h"

namespace padex::device {

struct HidapiEntry {
    std::string path;
    HidAttributes attributes;
    HidCaps caps;
    bool readWrite = false;
    bool numbered = false;  // the device numbers its reports
};

// The paths checked out now; shared with the device objects, which give theirs back.
struct HidapiPool {
    std::set<std::string> checkedOut;
};

// hid_init once for the process; false (and one warning) when hidapi cannot start.
bool InitHidapi();

// Calls cb for each entry through a device object of the list, in order, until cb says no.
void VisitEntries(const std::vector<HidapiEntry>& list,
                  const std::function<bool(HidDevice& dev, int idx)>& cb);

// The device of entry for exclusive use, or null when it is checked out already or hidapi
// cannot open it. A device without read-write access is handed out closed: it neither reads
// nor writes. context is the GUI-thread object the reader hands its reports to.
std::unique_ptr<HidDevice> CheckOutEntry(QObject* context, const std::shared_ptr<HidapiPool>& pool,
                                         const HidapiEntry& entry);

}  // namespace padex::device
