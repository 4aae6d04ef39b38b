#include "device/win32/HidapiDevice.h"

#include <hidapi/hidapi.h>

#include <QString>
#include <QtDebug>
#include <mutex>

#include "device/ReaderThread.h"

namespace padex::device {

namespace {

constexpr int kReadTimeoutMs = 50;        // how soon a reader notices a stop
constexpr size_t kMaxInputReport = 4096;  // more than any HID report the systems hand over

QString HidError(hid_device* handle) {
    const wchar_t* e = hid_error(handle);
    return e ? QString::fromWCharArray(e) : QStringLiteral("unknown error");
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

class HidapiDevice : public HidDevice {
public:
    HidapiDevice(QObject* context, std::shared_ptr<HidapiPool> pool, HidapiEntry entry,
                 hid_device* handle)
        : context_(context), pool_(std::move(pool)), e_(std::move(entry)), handle_(handle) {
        pool_->checkedOut.insert(e_.path);
    }
    ~HidapiDevice() override {
        stopReader();
        if (handle_) hid_close(handle_);
        pool_->checkedOut.erase(e_.path);
    }

    HidAttributes attributes() const override { return e_.attributes; }
    HidCaps caps() const override { return e_.caps; }
    bool hasReadWriteAccess() const override { return e_.readWrite; }
    std::string name() const override { return e_.path; }

    void setDataEvent(HidDataEvent event) override {
        stopReader();
        if (!event || !handle_) return;
        // hidapi is not thread-safe on one handle: the reader gets a handle of its own
        // (every open handle gets all input reports); the GUI thread writes on the other.
        hid_device* handle = hid_open_path(e_.path.c_str());
        if (!handle) {
            qWarning("HID %s: hid_open_path for reading failed; no replies", e_.path.c_str());
            return;
        }
        readHandle_ = handle;
        const bool numbered = e_.numbered;
        const std::string path = e_.path;
        reader_ = std::make_unique<ReaderThread>(
            context_, *this, std::move(event), [handle, numbered, path](std::vector<uint8_t>& buf) {
                // Reports go on with the report ID first, 0 for a device that numbers none
                // (hidapi leaves that byte out).
                buf.resize(kMaxInputReport + 1);
                uint8_t* into = numbered ? buf.data() : buf.data() + 1;
                const int n = hid_read_timeout(handle, into, kMaxInputReport, kReadTimeoutMs);
                if (n < 0) {
                    qWarning("HID %s: hid_read_timeout failed: %s", path.c_str(),
                             qUtf8Printable(HidError(handle)));
                    return -1;
                }
                if (n == 0) return 0;
                if (numbered) return n;
                buf[0] = 0;
                return n + 1;
            });
    }

    int writeFile(const uint8_t* data, int length) override {
        if (!handle_ || !data || length <= 0) return 0;
        const int n = hid_write(handle_, data, size_t(length));
        if (n < 0) {
            qWarning("HID %s: hid_write failed: %s", e_.path.c_str(),
                     qUtf8Printable(HidError(handle_)));
            return 0;
        }
        return n;
    }

private:
    void stopReader() {
        reader_.reset();  // joined before its handle goes
        if (readHandle_) hid_close(readHandle_);
        readHandle_ = nullptr;
    }

    QObject* context_;
    std::shared_ptr<HidapiPool> pool_;
    HidapiEntry e_;
    hid_device* handle_;  // null for a device opened read-only: it neither reads nor writes
    hid_device* readHandle_ = nullptr;
    std::unique_ptr<ReaderThread> reader_;
};

}  // namespace

bool InitHidapi() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        ok = hid_init() == 0;
        if (!ok) qWarning("HID: hid_init failed");
    });
    return ok;
}

void VisitEntries(const std::vector<HidapiEntry>& list,
                  const std::function<bool(HidDevice& dev, int idx)>& cb) {
    std::vector<std::unique_ptr<InfoDevice>> infos;
    for (const HidapiEntry& e : list) infos.push_back(std::make_unique<InfoDevice>(e));
    for (size_t i = 0; i < infos.size(); ++i)
        if (!cb(*infos[i], int(i))) break;
}

std::unique_ptr<HidDevice> CheckOutEntry(QObject* context, const std::shared_ptr<HidapiPool>& pool,
                                         const HidapiEntry& e) {
    if (pool->checkedOut.count(e.path)) return nullptr;
    hid_device* handle = nullptr;
    if (e.readWrite) {
        handle = hid_open_path(e.path.c_str());
        if (!handle) {
            qWarning("HID %s: hid_open_path failed", e.path.c_str());
            return nullptr;
        }
    }
    return std::make_unique<HidapiDevice>(context, pool, e, handle);
}

}  // namespace padex::device
