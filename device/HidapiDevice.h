#pragma once
// What both hidapi controllers (hidraw on Linux, the HID class driver on Windows) share: the
// list entries, the open node (`HidapiLink`), and the device objects made from them — the
// one the enumeration callback sees and a checked-out device with its reader thread.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "device/HidController.h"
#include "device/ReaderThread.h"

namespace padex::device {

struct HidapiEntry {
    std::string path;
    HidAttributes attributes;
    HidCaps caps;
    bool readWrite = false;
    bool numbered = false;  // the device numbers its reports
    // The device behind the node when it was listed, new at every plug-in; empty where the
    // system does not tell.
    std::string instance;
};

// The paths checked out now; shared with the device objects, which give theirs back.
struct HidapiPool {
    std::set<std::string> checkedOut;
};

// A node opened read-write.
class HidapiLink {
public:
    virtual ~HidapiLink() = default;
    // One output report; the bytes written, negative on failure.
    virtual int write(const uint8_t* data, size_t length) = 0;
    // Reading on a handle of its own, for the reader thread; empty when the node cannot be
    // opened for it. The handle lives as long as the function.
    virtual ReaderThread::ReadFn openReader() = 0;
    // What the last failed read said, once the reader has ended; null where nothing is kept.
    virtual std::shared_ptr<const std::string> readError() const { return nullptr; }
    // Any thread: a read in progress on the reader opened last returns at once (it is being
    // stopped). Where nothing can interrupt a read, the reader's own time-out ends it.
    virtual void wakeReader() {}
    // Any thread: the node is being closed; every read and write still in progress ends now
    // and every later one fails.
    virtual void cancel() {}
};

using HidapiOpen = std::function<std::unique_ptr<HidapiLink>(const HidapiEntry& entry)>;
// Whether the device of entry is still attached (the same plug-in as when it was listed).
using HidapiPresent = std::function<bool(const HidapiEntry& entry)>;

// hid_init once for the process; false (and one warning) when hidapi cannot start.
bool InitHidapi();

// The node of entry opened read-write through hidapi; null (and a warning) when it cannot be.
std::unique_ptr<HidapiLink> OpenHidapi(const HidapiEntry& entry);

// Calls cb for each entry through a device object of the list, in order, until cb says no.
void VisitEntries(const std::vector<HidapiEntry>& list,
                  const std::function<bool(HidDevice& dev, int idx)>& cb);

// The device of entry for exclusive use, or null when it is checked out already or its open
// fails; a failed open is the controller's problem line once, until the node opens again
// (unopened holds the nodes already named). A device without read-write access is handed
// out closed: it neither reads nor writes. The reader hands its reports, and says its
// failures, to the controller on the GUI thread. A read that fails because the board is
// leaving is its unplug, not a fault: the line is said only when present, asked
// kLeavingMs after the failure, still finds the board there (without present, always).
inline constexpr int kLeavingMs = 1000;
std::unique_ptr<HidDevice> CheckOutEntry(HidController* controller,
                                         const std::shared_ptr<HidapiPool>& pool,
                                         const HidapiEntry& entry, const HidapiOpen& open,
                                         std::set<std::string>& unopened,
                                         HidapiPresent present = {});

}  // namespace padex::device
