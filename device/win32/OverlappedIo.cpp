#include "device/win32/OverlappedIo.h"

#include <algorithm>

namespace padex::device {

namespace {

// Cancels the operation of ol and waits until the system has let go of it. True when it
// completed anyway (before the cancel took), with its byte count in done.
bool CancelAndWait(HANDLE handle, OVERLAPPED& ol, DWORD& done) {
    CancelIoEx(handle, &ol);
    return GetOverlappedResult(handle, &ol, &done, TRUE) != FALSE;
}

}  // namespace

OverlappedFile::OverlappedFile(HANDLE handle) : handle_(handle) {}

OverlappedFile::~OverlappedFile() {
    if (handle_ != INVALID_HANDLE_VALUE && handle_) CloseHandle(handle_);
}

void OverlappedFile::close() {
    // Marked first: an operation started after this sees the mark and cancels itself; one
    // started before is caught by the cancel.
    closed_ = true;
    CancelIoEx(handle_, nullptr);
}

OverlappedReader::OverlappedReader(std::shared_ptr<OverlappedFile> file, size_t reportLength)
    : file_(std::move(file)),
      buffer_(std::max<size_t>(reportLength, 1)),
      wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    ol_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

OverlappedReader::~OverlappedReader() {
    cancelPending();
    CloseHandle(ol_.hEvent);
    CloseHandle(wake_);
}

void OverlappedReader::cancelPending() {
    if (!pending_) return;
    DWORD done = 0;
    CancelAndWait(file_->handle(), ol_, done);
    pending_ = false;
}

void OverlappedReader::wake() { SetEvent(wake_); }

int OverlappedReader::read(std::vector<uint8_t>& out, DWORD timeoutMs) {
    const HANDLE h = file_->handle();
    if (!pending_) {
        if (file_->closed()) {
            error_ = ERROR_OPERATION_ABORTED;
            return -1;
        }
        ResetEvent(ol_.hEvent);
        if (!ReadFile(h, buffer_.data(), DWORD(buffer_.size()), nullptr, &ol_) &&
            GetLastError() != ERROR_IO_PENDING) {
            error_ = GetLastError();
            return -1;
        }
        pending_ = true;  // also when it completed at once: its result is taken below
        if (file_->closed()) {
            cancelPending();
            error_ = ERROR_OPERATION_ABORTED;
            return -1;
        }
    }
    const HANDLE events[] = {ol_.hEvent, wake_};
    const DWORD woke = WaitForMultipleObjects(2, events, FALSE, timeoutMs);
    if (woke == WAIT_TIMEOUT) return 0;  // still pending: the next call waits on
    if (woke == WAIT_OBJECT_0 + 1) {
        cancelPending();
        return 0;
    }
    if (woke != WAIT_OBJECT_0) {  // the wait itself failed: the read must not outlive it
        error_ = GetLastError();
        cancelPending();
        return -1;
    }
    DWORD done = 0;
    const bool ok = GetOverlappedResult(h, &ol_, &done, FALSE) != FALSE;
    pending_ = false;
    if (!ok) {
        error_ = GetLastError();
        return -1;
    }
    out.assign(buffer_.begin(), buffer_.begin() + std::min<size_t>(done, buffer_.size()));
    return int(done);
}

OverlappedWriter::OverlappedWriter(std::shared_ptr<OverlappedFile> file) : file_(std::move(file)) {
    ol_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

OverlappedWriter::~OverlappedWriter() { CloseHandle(ol_.hEvent); }

int OverlappedWriter::write(const uint8_t* data, size_t length, DWORD timeoutMs) {
    const HANDLE h = file_->handle();
    if (file_->closed()) {
        error_ = ERROR_OPERATION_ABORTED;
        return -1;
    }
    // The system reads from this copy until the write is over.
    buffer_.assign(data, data + length);
    ResetEvent(ol_.hEvent);
    if (!WriteFile(h, buffer_.data(), DWORD(buffer_.size()), nullptr, &ol_) &&
        GetLastError() != ERROR_IO_PENDING) {
        error_ = GetLastError();
        return -1;
    }
    DWORD done = 0;
    if (file_->closed() || WaitForSingleObject(ol_.hEvent, timeoutMs) != WAIT_OBJECT_0) {
        const bool closed = file_->closed();
        if (CancelAndWait(h, ol_, done)) return int(done);  // it went out after all
        error_ = closed ? ERROR_OPERATION_ABORTED : ERROR_TIMEOUT;
        return -1;
    }
    if (!GetOverlappedResult(h, &ol_, &done, FALSE)) {
        error_ = GetLastError();
        return -1;
    }
    return int(done);
}

}  // namespace padex::device
