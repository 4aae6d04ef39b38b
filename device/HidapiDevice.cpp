#include "device/HidapiDevice.h"

#include <hidapi/hidapi.h>
#include <QCoreApplication>

#include <QString>
#include <QTimer>
#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "base/Diagnostics.h"
#include "device/ReportDescriptor.h"

namespace padex::device {

namespace {

constexpr int kReadTimeoutMs = 50;  // how soon a reader notices a stop
// hidraw's largest report, and more than Windows hands over for any HID device.
constexpr size_t kMaxInputReport = 4096;

QString HidError(hid_device* handle) {
    const wchar_t* e = hid_error(handle);
    return e ? QString::fromWCharArray(e) : QStringLiteral("unknown error");
}

// A failed read, from the reader thread: said on the GUI thread, once kLeavingMs have shown
// whether the board was leaving. An unplug fails the read a moment before the device is
// gone from the system, and is no fault.
void PostReadFailure(HidController* controller, HidapiEntry entry, HidapiPresent present,
                     std::shared_ptr<const std::string> error) {
    QMetaObject::invokeMethod(
        controller,
        [controller, entry = std::move(entry), present = std::move(present),
         error = std::move(error)] {
            QTimer::singleShot(kLeavingMs, controller, [controller, entry, present, error] {
                if (present && !present(entry)) return;
                qCWarning(lcDevice, "HID %s: hid_read_timeout failed: %s", entry.path.c_str(),
                          error ? error->c_str() : "unknown error");
                controller->problem(
                    QCoreApplication::translate("HidapiDevice",
                                                "设备 %1 读取出错，收不到回复；设备变化时重试")
                        .arg(QString::fromStdString(entry.path)));
            });
        },
        Qt::QueuedConnection);
}

// What the enumeration callback sees of a device; owned by the controller.
class InfoDevice : public HidDevice {
public:
    explicit InfoDevice(const HidapiEntry& e) : e_(e) {}
    HidAttributes attributes() const override { return e_.attributes; }
    HidCaps caps() const override { return e_.caps; }
    bool hasReadWriteAccess() const override { return e_.readWrite; }
    std::string name() const override { return e_.path; }
    void setDataEvent(HidDataEvent) override {}
    int writeFile(const uint8_t*, int) override { return 0; }

private:
    HidapiEntry e_;
};

// An open node on hidapi. hidapi is not thread-safe on one handle: each reader gets a handle
// of its own (every open handle gets all input reports); the writer thread writes on this
// one.
class Link : public HidapiLink {
public:
    Link(hid_device* handle, std::string path, bool numbered)
        : handle_(handle),
          path_(std::move(path)),
          numbered_(numbered),
          readError_(std::make_shared<std::string>()) {}
    ~Link() override { hid_close(handle_); }

    int write(const uint8_t* data, size_t length) override {
        const int n = hid_write(handle_, data, length);
        if (n < 0)
            qCWarning(lcDevice, "HID %s: hid_write failed: %s", path_.c_str(),
                      qUtf8Printable(HidError(handle_)));
        return n;
    }

    ReaderThread::ReadFn openReader() override {
        hid_device* raw = hid_open_path(path_.c_str());
        if (!raw) return {};
        // Owned by the reading function: closed once the reader that calls it has ended.
        std::shared_ptr<hid_device> handle(raw, hid_close);
        return [handle, numbered = numbered_, error = readError_](std::vector<uint8_t>& buf) {
            // Reports go on with the report ID first, 0 for a device that numbers none
            // (hidapi leaves that byte out).
            buf.resize(kMaxInputReport + 1);
            uint8_t* into = numbered ? buf.data() : buf.data() + 1;
            const int n = hid_read_timeout(handle.get(), into, kMaxInputReport, kReadTimeoutMs);
            if (n < 0) {
                // Said by the device once it is known whether the board was leaving.
                *error = HidError(handle.get()).toStdString();
                return -1;
            }
            if (n == 0) return 0;
            if (numbered) return n;
            buf[0] = 0;
            return n + 1;
        };
    }

    std::shared_ptr<const std::string> readError() const override { return readError_; }

private:
    hid_device* handle_;
    std::string path_;
    bool numbered_;
    // Written by the reader before its read fails, read once the failure has been posted.
    std::shared_ptr<std::string> readError_;
};

// hidapi 0.14 hands out the report descriptor of an open handle; 0.13 has no such call, and
// the list's copy read from sysfs stands alone there.
#if defined(HID_API_VERSION) && HID_API_VERSION >= HID_API_MAKE_VERSION(0, 14, 0)
constexpr bool kOpenDescriptor = true;
std::optional<ReportLengths> LengthsOfOpen(hid_device* handle) {
    std::vector<uint8_t> bytes(HID_API_MAX_REPORT_DESCRIPTOR_SIZE);
    const int n = hid_get_report_descriptor(handle, bytes.data(), bytes.size());
    if (n <= 0) return std::nullopt;
    return ParseReportDescriptor(bytes.data(), size_t(n));
}
#else
constexpr bool kOpenDescriptor = false;
std::optional<ReportLengths> LengthsOfOpen(hid_device*) { return std::nullopt; }
#endif

class Device : public HidDevice {
public:
    Device(HidController* controller, std::shared_ptr<HidapiPool> pool, HidapiEntry entry,
           std::unique_ptr<HidapiLink> link, HidapiPresent present)
        : controller_(controller),
          pool_(std::move(pool)),
          e_(std::move(entry)),
          link_(std::move(link)),
          present_(std::move(present)) {
        pool_->checkedOut.insert(e_.path);
        if (link_)
            // The writer shares the link: a write the board holds keeps it open until the
            // write returns, however soon the device object goes.
            writer_ = std::make_unique<WriterThread>(
                [link = link_](const uint8_t* data, size_t length) {
                    return link->write(data, length);
                },
                gate_);
    }
    ~Device() override {
        writer_.reset();             // takes no more commands; one the board holds ends by itself
        reader_.reset();             // joined before the link goes
        if (link_) link_->cancel();  // a write the board still holds ends now
        link_.reset();
        pool_->checkedOut.erase(e_.path);
    }

    HidAttributes attributes() const override { return e_.attributes; }
    HidCaps caps() const override { return e_.caps; }
    bool hasReadWriteAccess() const override { return e_.readWrite; }
    std::string name() const override { return e_.path; }

    void setDataEvent(HidDataEvent event) override {
        reader_.reset();
        if (!event || !link_) return;
        const QString path = QString::fromStdString(e_.path);
        ReaderThread::ReadFn read = link_->openReader();
        if (!read) {
            qCWarning(lcDevice, "HID %s: no handle for reading; no replies", e_.path.c_str());
            controller_->problem(QCoreApplication::translate(
                                     "HidapiDevice", "设备 %1 无法读取，收不到回复；设备变化时重试")
                                     .arg(path));
            return;
        }
        reader_ = std::make_unique<ReaderThread>(
            *this, std::move(event),
            [read = std::move(read), controller = controller_, entry = e_, present = present_,
             error = link_->readError()](std::vector<uint8_t>& buf) {
                const int n = read(buf);
                // The reader ends; the next device change binds the board afresh.
                if (n < 0) PostReadFailure(controller, entry, present, error);
                return n;
            },
            [link = link_] { link->wakeReader(); }, gate_);
    }

    int writeFile(const uint8_t* data, int length) override {
        if (!link_ || !data || length <= 0) return 0;
        return std::max(link_->write(data, size_t(length)), 0);
    }

    bool postWrite(std::vector<uint8_t> report, std::function<void(int)> done) override {
        if (!writer_) {
            if (done) done(0);  // opened read-only: nothing goes out, as writeFile says
            return true;
        }
        return writer_->post(std::move(report), std::move(done));
    }

private:
    HidController* controller_;
    std::shared_ptr<HidapiPool> pool_;
    HidapiEntry e_;
    std::shared_ptr<HidapiLink> link_;  // null for a device opened read-only
    HidapiPresent present_;
    std::shared_ptr<WriteGate> gate_ = std::make_shared<WriteGate>();
    std::unique_ptr<ReaderThread> reader_;
    std::unique_ptr<WriterThread> writer_;
};

}  // namespace

bool InitHidapi() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        ok = hid_init() == 0;
        if (!ok) qCWarning(lcDevice, "HID: hid_init failed");
    });
    return ok;
}

std::unique_ptr<HidapiLink> OpenHidapi(const HidapiEntry& e) {
    hid_device* handle = hid_open_path(e.path.c_str());
    if (!handle) {
        qCWarning(lcDevice, "HID %s: hid_open_path failed", e.path.c_str());
        return nullptr;
    }
    // Whether reports carry their ID byte is read from the node now open: the list's copy
    // may be of a device that left the node to another since.
    bool numbered = e.numbered;
    if (kOpenDescriptor) {
        if (const auto lengths = LengthsOfOpen(handle)) {
            if (lengths->numbered != numbered)
                qCWarning(lcDevice,
                          "HID %s: the open node %s report IDs, unlike the list's copy; read "
                          "as the node says",
                          e.path.c_str(), lengths->numbered ? "declares" : "declares no");
            numbered = lengths->numbered;
        } else {
            qCWarning(lcDevice,
                      "HID %s: the open node's report descriptor is unreadable or malformed; "
                      "the list's copy stands",
                      e.path.c_str());
        }
    }
    return std::make_unique<Link>(handle, e.path, numbered);
}

void VisitEntries(const std::vector<HidapiEntry>& list,
                  const std::function<bool(HidDevice& dev, int idx)>& cb) {
    std::vector<std::unique_ptr<InfoDevice>> infos;
    for (const HidapiEntry& e : list) infos.push_back(std::make_unique<InfoDevice>(e));
    for (size_t i = 0; i < infos.size(); ++i)
        if (!cb(*infos[i], int(i))) break;
}

std::unique_ptr<HidDevice> CheckOutEntry(HidController* controller,
                                         const std::shared_ptr<HidapiPool>& pool,
                                         const HidapiEntry& e, const HidapiOpen& open,
                                         std::set<std::string>& unopened, HidapiPresent present) {
    if (pool->checkedOut.count(e.path)) return nullptr;
    std::unique_ptr<HidapiLink> link;
    if (e.readWrite) {
        link = open(e);
        if (!link) {
            // The permissions allowed it, the open did not (busy, gone, a security module):
            // said once until it opens.
            if (unopened.insert(e.path).second)
                controller->problem(QCoreApplication::translate("HidapiDevice", "设备 %1 无法打开")
                                        .arg(QString::fromStdString(e.path)));
            return nullptr;
        }
        unopened.erase(e.path);
    }
    return std::make_unique<Device>(controller, pool, e, std::move(link), std::move(present));
}

}  // namespace padex::device
