#pragma once
// Overlapped reads and writes on one handle (a HID interface opened with
// FILE_FLAG_OVERLAPPED), each direction on a thread of its own. Every operation that goes
// pending is either completed or cancelled and its cancellation waited for before its
// OVERLAPPED and buffer are reused or freed: the system writes into both until it says the
// operation is over. A close from any thread cancels what is in progress on every thread
// (CancelIoEx) and fails what follows at once. No Qt: the Windows core tests build it alone.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace padex::device {

class OverlappedFile {
public:
    explicit OverlappedFile(HANDLE handle);  // owns it from now
    OverlappedFile(const OverlappedFile&) = delete;
    OverlappedFile& operator=(const OverlappedFile&) = delete;
    ~OverlappedFile();

    HANDLE handle() const { return handle_; }
    // Any thread: every read and write in progress ends now, and every later one fails.
    void close();
    bool closed() const { return closed_; }

private:
    HANDLE handle_;
    std::atomic<bool> closed_{false};
};

// The reads of one thread. A read that outlasts its call's time-out stays with the system
// and is taken up by the next call, so no report is lost between calls.
class OverlappedReader {
public:
    OverlappedReader(std::shared_ptr<OverlappedFile> file, size_t reportLength);
    OverlappedReader(const OverlappedReader&) = delete;
    OverlappedReader& operator=(const OverlappedReader&) = delete;
    ~OverlappedReader();  // cancels a read left pending and waits for the cancellation

    // One report into out: its length; 0 when none came within timeoutMs or the reader was
    // woken; -1 when the read failed or the file is closed (error() says why).
    int read(std::vector<uint8_t>& out, DWORD timeoutMs);
    // Any thread: the read waiting now, or else the next one, returns 0 at once; a read
    // then in progress is cancelled.
    void wake();
    DWORD error() const { return error_; }

private:
    void cancelPending();
    std::shared_ptr<OverlappedFile> file_;
    std::vector<uint8_t> buffer_;
    OVERLAPPED ol_{};
    HANDLE wake_;
    bool pending_ = false;
    DWORD error_ = 0;
};

// The writes of one thread.
class OverlappedWriter {
public:
    explicit OverlappedWriter(std::shared_ptr<OverlappedFile> file);
    OverlappedWriter(const OverlappedWriter&) = delete;
    OverlappedWriter& operator=(const OverlappedWriter&) = delete;
    ~OverlappedWriter();

    // The bytes written; -1 when the write failed, the file is closed, or the device took
    // it not within timeoutMs: then it is cancelled and the cancellation waited for, so the
    // next write starts afresh.
    int write(const uint8_t* data, size_t length, DWORD timeoutMs);
    DWORD error() const { return error_; }

private:
    std::shared_ptr<OverlappedFile> file_;
    std::vector<uint8_t> buffer_;
    OVERLAPPED ol_{};
    DWORD error_ = 0;
};

}  // namespace padex::device
