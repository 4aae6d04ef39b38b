// The read-ID channel over a named pipe, through Qt's local socket.
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <deque>

#include "app/ReadIdChannel.h"

namespace padex::app {
namespace {

// The server reads exactly kRequest.size() bytes before it compares, so kRestore can match only
// while both requests have the same length.
const QByteArray kRequest = QByteArrayLiteral(kReadIdRequest);
const QByteArray kRestore = QByteArrayLiteral(kRestoreRequest);
const QByteArray kAnswer = QByteArrayLiteral(kReadIdAnswer);
constexpr int kProbeTimeoutMs = 500;

}  // namespace

// A QPointer turns null once its socket is deleted, so finished callers leave null entries here
// until dropOldestCaller discards them.
struct ReadIdServer::Listener {
    QLocalServer server;
    std::deque<QPointer<QLocalSocket>> callers;  // in the order they came, the oldest first
};

ReadIdServer::ReadIdServer(QString socketPath, QObject* parent)
    : QObject(parent), path_(std::move(socketPath)), listener_(std::make_unique<Listener>()) {
    QLocalServer& server = listener_->server;
    // Set before listen, which applies it when the pipe is created: connections are restricted to
    // the same user.
    server.setSocketOptions(QLocalServer::UserAccessOption);
    server.setMaxPendingConnections(kMaxClients);
    connect(&server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = listener_->server.nextPendingConnection()) {
            // Full: the caller that has waited longest gives its slot to the new one.
            if (clients_ >= kMaxClients) dropOldestCaller();
            // Counted up here and down on destroyed, so a slot stays taken until the socket object
            // is deleted, not merely disconnected.
            ++clients_;
            listener_->callers.emplace_back(socket);
            socket->setReadBufferSize(kRequest.size());
            connect(socket, &QObject::destroyed, this, [this] { --clients_; });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // With the socket as context, the timer's call is dropped if the socket is deleted
            // first, so the captured pointer is not used after that.
            QTimer::singleShot(kRequestTimeoutMs, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // The request is one short line: nothing longer is kept.
                if (socket->bytesAvailable() < kRequest.size()) return;
                const QByteArray got = socket->read(kRequest.size());  // more is not read
                if (got == kRequest || got == kRestore) {
                    // The answer is written and flushed before the signal, so the caller need not
                    // wait for what the handlers do.
                    socket->write(kAnswer);
                    socket->flush();
                    if (got == kRequest)
                        emit readIdRequested();
                    else
                        emit restoreRequested();
                }
                socket->disconnectFromServer();
            });
        }
    });
}

ReadIdServer::~ReadIdServer() = default;

void ReadIdServer::dropOldestCaller() {
    auto& callers = listener_->callers;
    while (!callers.empty()) {
        const QPointer<QLocalSocket> oldest = callers.front();
        callers.pop_front();
        // Null entries are passed over: with null, null, live in the queue, three are popped and
        // only the third is closed.
        if (oldest) {
            oldest->abort();
            delete oldest.data();  // its count goes with it, before the new caller is added
            return;
        }
    }
}

bool ReadIdServer::listen() {
    {
        QLocalSocket probe;
        probe.connectToServer(path_);
        // No connection within kProbeTimeoutMs counts as no live instance, and the name is then
        // taken over.
        if (probe.waitForConnected(kProbeTimeoutMs)) {
            problem_ = QStringLiteral("another instance answers on ") + path_;
            return false;
        }
    }
    QLocalServer::removeServer(path_);  // left behind by an instance that ended abruptly
    if (listener_->server.listen(path_)) return true;
    problem_ = listener_->server.errorString();
    return false;
}

// timeoutMs bounds each wait separately, not the whole exchange: with 1000, connecting, writing
// and each wait for data may take a second.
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
    // The answer may come in pieces; a disconnect or a timeout ends the loop, and the short read
    // then fails the comparison.
    while (socket.bytesAvailable() < kAnswer.size() && socket.waitForReadyRead(timeoutMs)) {
    }
    if (socket.read(kAnswer.size()) == kAnswer) return true;
    if (problem) *problem = QStringLiteral("the running instance did not take the request");
    return false;
}

}  // namespace padex::app
