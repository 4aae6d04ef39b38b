// The read-ID channel over a named pipe of our own making: the first instance of its name
// (FILE_FLAG_FIRST_PIPE_INSTANCE, so that no other program can have made it before us and
// listen in), refusing callers from other computers (PIPE_REJECT_REMOTE_CLIENTS), open to
// this user alone. The caller's side is Qt's local socket, which opens the same pipe.
#include <windows.h>
// after windows.h
#include <sddl.h>

#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QWinEventNotifier>
#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "platform/ReadIdChannel.h"

namespace padex::platform {
namespace {

const QByteArray kRequest = QByteArrayLiteral(kReadIdRequest);
const QByteArray kRestore = QByteArrayLiteral(kRestoreRequest);
const QByteArray kAnswer = QByteArrayLiteral(kReadIdAnswer);
constexpr int kProbeTimeoutMs = 500;
constexpr DWORD kPipeBuffer = 512;
constexpr int kRetryMs = 100;

// Qt's local socket names the pipe so: the name as given, after the pipe folder.
std::wstring PipeName(const QString& path) {
    if (path.startsWith(QLatin1String("\\\\"))) return path.toStdWString();
    return L"\\\\.\\pipe\\" + path.toStdWString();
}

QString SystemText(DWORD code) {
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString s = text ? QString::fromWCharArray(text).trimmed() : QString::number(code);
    if (text) LocalFree(text);
    return s;
}

// A security descriptor that lets this user alone open the pipe.
class UserOnly {
public:
    UserOnly() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<BYTE> buffer(size);
        wchar_t* sid = nullptr;
        if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
            ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
            const std::wstring sddl = L"D:P(A;;GA;;;" + std::wstring(sid) + L")";
            ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                 &descriptor_, nullptr);
            LocalFree(sid);
        }
        CloseHandle(token);
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    ~UserOnly() {
        if (descriptor_) LocalFree(descriptor_);
    }
    UserOnly(const UserOnly&) = delete;
    UserOnly& operator=(const UserOnly&) = delete;
    bool valid() const { return descriptor_ != nullptr; }
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

// One overlapped operation on a pipe and the event it signals, watched on the GUI thread.
struct Pending {
    OVERLAPPED overlapped{};
    std::unique_ptr<QWinEventNotifier> notifier;
    Pending() {
        overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        notifier = std::make_unique<QWinEventNotifier>(overlapped.hEvent);
        notifier->setEnabled(false);
    }
    ~Pending() {
        notifier.reset();
        CloseHandle(overlapped.hEvent);
    }
    void arm() {
        ResetEvent(overlapped.hEvent);
        notifier->setEnabled(true);
    }
};

}  // namespace

// One connected caller: reads the request (nothing longer is kept), answers it, and waits for
// the caller to close its end, or for the time-out, before letting go of the pipe.
class PipeCaller : public QObject {
public:
    PipeCaller(HANDLE pipe, ReadIdServer* server, int* count) : pipe_(pipe), count_(count) {
        ++*count_;
        QObject::connect(read_.notifier.get(), &QWinEventNotifier::activated, this,
                         [this, server] { readDone(server); });
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { finish(); });
        timer_.start(ReadIdServer::kRequestTimeoutMs);
        readMore();
    }
    ~PipeCaller() override {
        // The operations still pending end before their buffers and events go.
        CancelIoEx(pipe_, nullptr);
        DWORD ignored = 0;
        if (reading_) GetOverlappedResult(pipe_, &read_.overlapped, &ignored, TRUE);
        if (wrote_) GetOverlappedResult(pipe_, &write_.overlapped, &ignored, TRUE);
        CloseHandle(pipe_);
        --*count_;
    }

private:
    void readMore() {
        read_.arm();
        const DWORD want = DWORD(answered_ ? 1 : kRequest.size() - got_);
        reading_ = true;
        if (!ReadFile(pipe_, buffer_.data() + (answered_ ? 0 : got_), want, nullptr,
                      &read_.overlapped) &&
            GetLastError() != ERROR_IO_PENDING) {
            reading_ = false;
            read_.notifier->setEnabled(false);
            QTimer::singleShot(0, this, [this] { finish(); });  // broken: the caller is gone
        }
    }
    void readDone(ReadIdServer* server) {
        read_.notifier->setEnabled(false);
        reading_ = false;
        DWORD n = 0;
        if (!GetOverlappedResult(pipe_, &read_.overlapped, &n, FALSE) || answered_)
            return finish();  // the caller closed its end, or sent more after its answer
        got_ += int(n);
        if (got_ < kRequest.size()) return readMore();
        const QByteArray got(buffer_.data(), kRequest.size());
        if (got != kRequest && got != kRestore) return finish();
        answered_ = true;
        wrote_ = true;
        if (!WriteFile(pipe_, kAnswer.constData(), DWORD(kAnswer.size()), nullptr,
                       &write_.overlapped) &&
            GetLastError() != ERROR_IO_PENDING)
            return finish();
        if (got == kRequest)
            emit server->readIdRequested();
        else
            emit server->restoreRequested();
        readMore();  // until the caller closes its end
    }
    void finish() { deleteLater(); }

    HANDLE pipe_;
    int* count_;
    Pending read_, write_;
    std::array<char, sizeof kReadIdRequest> buffer_{};
    int got_ = 0;
    bool reading_ = false, answered_ = false, wrote_ = false;
    QTimer timer_;
};

// One instance of the pipe put out for the next caller, with its pending connect.
struct PipeSlot {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    Pending connect;
    bool waiting = false;  // its ConnectNamedPipe is pending

    ~PipeSlot() { drop(); }
    void drop() {
        if (pipe == INVALID_HANDLE_VALUE) return;
        connect.notifier->setEnabled(false);
        if (waiting) {
            CancelIoEx(pipe, &connect.overlapped);
            DWORD ignored = 0;
            GetOverlappedResult(pipe, &connect.overlapped, &ignored, TRUE);
            waiting = false;
        }
        CloseHandle(pipe);
        pipe = INVALID_HANDLE_VALUE;
    }
};

struct ReadIdServer::Listener {
    std::wstring name;
    UserOnly security;
    // As many instances wait for callers as may be served, so that callers who come at once
    // each find one; the callers served hold instances of their own.
    std::vector<std::unique_ptr<PipeSlot>> instances;
    std::deque<QPointer<PipeCaller>> callers;  // in the order they came, the oldest first
    bool made = false;

    ~Listener() {
        for (const QPointer<PipeCaller>& c : callers) delete c.data();
        instances.clear();
    }
    // A new instance of the pipe; the first one must not exist yet, so that no other
    // program's pipe of this name is joined.
    HANDLE make(DWORD& error) {
        const HANDLE pipe = CreateNamedPipeW(
            name.c_str(),
            PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (made ? 0 : FILE_FLAG_FIRST_PIPE_INSTANCE),
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
            DWORD(2 * kMaxClients), kPipeBuffer, kPipeBuffer, 0, security.attributes());
        if (pipe == INVALID_HANDLE_VALUE)
            error = GetLastError();
        else
            made = true;
        return pipe;
    }
};

ReadIdServer::ReadIdServer(QString socketPath, QObject* parent)
    : QObject(parent), path_(std::move(socketPath)), listener_(std::make_unique<Listener>()) {
    listener_->name = PipeName(path_);
}

// The callers go first: they count themselves out of clients_.
ReadIdServer::~ReadIdServer() { listener_.reset(); }

bool ReadIdServer::listen() {
    {
        QLocalSocket probe;
        probe.connectToServer(path_);
        if (probe.waitForConnected(kProbeTimeoutMs)) {
            problem_ = QStringLiteral("another instance answers on ") + path_;
            return false;
        }
    }
    Listener& l = *listener_;
    if (!l.security.valid()) {
        problem_ =
            QStringLiteral("cannot limit the pipe to this user: ") + SystemText(GetLastError());
        return false;
    }
    for (int i = 0; i < kMaxClients; ++i) {
        DWORD error = 0;
        auto slot = std::make_unique<PipeSlot>();
        slot->pipe = l.make(error);
        if (slot->pipe == INVALID_HANDLE_VALUE) {
            if (i > 0) break;  // fewer waiting instances: callers wait a little longer
            problem_ = error == ERROR_ACCESS_DENIED
                           ? QStringLiteral("another program holds the pipe ") + path_
                           : QStringLiteral("cannot make the pipe ") + path_ +
                                 QStringLiteral(": ") + SystemText(error);
            return false;
        }
        PipeSlot* s = slot.get();
        connect(s->connect.notifier.get(), &QWinEventNotifier::activated, this,
                [this, s] { serve(s); });
        l.instances.push_back(std::move(slot));
        serve(s);
    }
    return true;
}

// Serves again every instance that is not waiting for a caller (one whose renewal failed).
void ReadIdServer::accept() {
    for (const auto& slot : listener_->instances)
        if (!slot->waiting) serve(slot.get());
}

// Puts the slot's instance out for a caller, or, once one has come, takes the caller (in the
// place of the oldest one when all places are taken) and puts a fresh instance out.
void ReadIdServer::serve(PipeSlot* s) {
    Listener& l = *listener_;
    // Callers that come and go before they are taken cost a round each: bounded, then later.
    for (int round = 0; round < 4 * kMaxClients; ++round) {
        if (s->pipe == INVALID_HANDLE_VALUE) {
            DWORD error = 0;
            s->pipe = l.make(error);
            if (s->pipe == INVALID_HANDLE_VALUE) break;
        }
        bool connected = false;
        if (s->waiting) {  // the connect put out earlier has completed
            s->waiting = false;
            s->connect.notifier->setEnabled(false);
            DWORD ignored = 0;
            connected = GetOverlappedResult(s->pipe, &s->connect.overlapped, &ignored, FALSE);
        } else {
            s->connect.arm();
            if (!ConnectNamedPipe(s->pipe, &s->connect.overlapped)) {
                const DWORD e = GetLastError();
                if (e == ERROR_IO_PENDING) {
                    s->waiting = true;
                    return;  // again when a caller comes
                }
                connected = e == ERROR_PIPE_CONNECTED;
            }
            s->connect.notifier->setEnabled(false);
        }
        const HANDLE caller = s->pipe;
        s->pipe = INVALID_HANDLE_VALUE;
        if (!connected) {
            CloseHandle(caller);  // the caller left at once: this instance is spent
            continue;
        }
        // Those gone by themselves leave the list first, so it holds kMaxClients at most.
        std::erase_if(l.callers, [](const QPointer<PipeCaller>& c) { return c.isNull(); });
        if (clients_ >= kMaxClients) dropOldestCaller();
        l.callers.emplace_back(new PipeCaller(caller, this, &clients_));
    }
    QTimer::singleShot(kRetryMs, this, [this] { accept(); });
}

void ReadIdServer::dropOldestCaller() {
    auto& callers = listener_->callers;
    while (!callers.empty()) {
        const QPointer<PipeCaller> oldest = callers.front();
        callers.pop_front();
        if (oldest) {
            delete oldest.data();  // its count goes with it, before the new caller is added
            return;
        }
    }
}

bool ForwardRequest(const QString& socketPath, const char* request, QString* problem,
                    int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs)) {
        if (problem) *problem = QStringLiteral("no running instance answers on ") + socketPath;
        return false;
    }
    socket.write(request);
    socket.waitForBytesWritten(timeoutMs);
    while (socket.bytesAvailable() < kAnswer.size() && socket.waitForReadyRead(timeoutMs)) {
    }
    if (socket.read(kAnswer.size()) == kAnswer) return true;
    if (problem) *problem = QStringLiteral("the running instance did not take the request");
    return false;
}

}  // namespace padex::platform
