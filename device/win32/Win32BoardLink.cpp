/*
 * Opens a board's HID interface for overlapped I/O and wraps it as a link with one writer and a
 * reader made on request. Both share one OverlappedFile, so closing it ends reads and writes
 * alike. The function from openReader owns its reader and, through it, the file, so it may outlive
 * the link.
 */
#include "device/win32/Win32BoardLink.h"

#include <windows.h>

#include <QString>
#include <algorithm>
#include <mutex>

#include "base/Diagnostics.h"
#include "device/win32/OverlappedIo.h"

namespace padex::device {

namespace {

// A read ends when a report comes or the reader is woken to stop; the reader looks at its
// stop flag at least this often all the same.
constexpr DWORD kReadWaitMs = 5000;

std::string SystemError(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // Trimming drops the line break that system messages end with; a code without a text gives,
    // for example, "error 1234".
    QString s =
        n ? QString::fromWCharArray(text, int(n)).trimmed() : QStringLiteral("error %1").arg(code);
    if (text) LocalFree(text);
    return s.toStdString();
}

class Win32Link : public HidapiLink {
public:
    Win32Link(HANDLE handle, const HidapiEntry& e)
        : file_(std::make_shared<OverlappedFile>(handle)),
          writer_(file_),
          path_(e.path),
          inputLength_(e.caps.inputReportByteLength),
          outputLength_(e.caps.outputReportByteLength),
          readError_(std::make_shared<std::string>()) {}
    // This only cancels and marks the file closed. The handle itself goes with the last owner of
    // file_, so a read function still in use gets -1, not a dead handle.
    ~Win32Link() override { file_->close(); }

    int write(const uint8_t* data, size_t length) override {
        // The class driver takes reports of exactly the device's length, report ID first.
        std::vector<uint8_t> report(data, data + length);
        // A 3-byte report for an output length of 65 gets 62 zero bytes appended; a longer one is
        // passed on uncut.
        if (report.size() < outputLength_) report.resize(outputLength_, 0);
        std::lock_guard lock(writeMutex_);  // one OVERLAPPED: writes take turns
        const int n = writer_.write(report.data(), report.size(), kWriteTimeoutMs);
        if (n < 0)
            qCWarning(lcDevice, "HID %s: write failed: %s", path_.c_str(),
                      writer_.error() == ERROR_TIMEOUT
                          ? "the board took no report within the time-out; cancelled"
                          : SystemError(writer_.error()).c_str());
        return n;
    }

    ReaderThread::ReadFn openReader() override {
        if (file_->closed()) return {};
        auto reader = std::make_shared<OverlappedReader>(file_, std::max<size_t>(inputLength_, 1));
        {
            std::lock_guard lock(mutex_);
            // wakeReader reaches only the reader opened last; an earlier one is no longer woken
            // through the link.
            reader_ = reader;
        }
        // The report comes as the class driver hands it: report ID first, 0 for a device
        // that numbers none.
        return [reader, error = readError_](std::vector<uint8_t>& buf) {
            const int n = reader->read(buf, kReadWaitMs);
            // The text is stored before -1 is returned and no lock guards it, so look at it only
            // once the failure has been seen.
            if (n < 0) *error = SystemError(reader->error());
            return n;
        };
    }

    void wakeReader() override {
        std::lock_guard lock(mutex_);
        if (auto reader = reader_.lock()) reader->wake();
    }

    // Final for this link: later writes return -1 and openReader gives an empty function.
    void cancel() override { file_->close(); }

    std::shared_ptr<const std::string> readError() const override { return readError_; }

private:
    std::shared_ptr<OverlappedFile> file_;
    // Held until the writer's error has been logged, so another write cannot replace it meanwhile.
    std::mutex writeMutex_;
    OverlappedWriter writer_;
    std::string path_;
    size_t inputLength_;
    size_t outputLength_;
    std::shared_ptr<std::string> readError_;
    // Guards reader_ alone, apart from writeMutex_, so waking the reader never waits for a slow
    // write.
    std::mutex mutex_;
    // Weak, so the link does not keep a finished reader alive; once its read function is gone,
    // wakeReader does nothing.
    std::weak_ptr<OverlappedReader> reader_;
};

}  // namespace

std::unique_ptr<HidapiLink> OpenWin32Board(const HidapiEntry& e) {
    const std::wstring path = QString::fromStdString(e.path).toStdWString();
    // FILE_FLAG_OVERLAPPED lets a read stay pending while a write goes out on the same handle.
    const HANDLE h =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        qCWarning(lcDevice, "HID %s: open failed: %s", e.path.c_str(),
                  SystemError(GetLastError()).c_str());
        return nullptr;
    }
    return std::make_unique<Win32Link>(h, e);
}

}  // namespace padex::device
