/*
 * Carries one fixed request from a second process to the running instance over a local socket. The
 * server probes the path before it listens; from then on its work runs in slots on the event loop,
 * where a matching request is answered, announced by readIdRequested and the connection closed,
 * while a timer ends callers that stay silent. The calling side blocks with timeouts instead and
 * needs no event loop.
 */
#include "app/ReadIdChannel.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace padex::app {
namespace {

const QByteArray kRequest = QByteArrayLiteral("read-id\n");
const QByteArray kAnswer = QByteArrayLiteral("ok\n");
constexpr int kProbeTimeoutMs = 500;

}  // namespace

QString ReadIdSocketPath(const QString& programName) {
    // The runtime folder is the user's own (mode 0700); Qt makes a private one where the
    // session names none. A name without a folder would land in the shared /tmp.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(folder).filePath(programName + QStringLiteral(".socket"));
}

ReadIdServer::ReadIdServer(QString socketPath, QObject* parent)
    : QObject(parent), path_(std::move(socketPath)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.setMaxPendingConnections(kMaxClients);
    connect(&server_, &QLocalServer::newConnection, this, &ReadIdServer::onConnection);
}

bool ReadIdServer::listen() {
    {
        // A socket file can outlive its process, so only a completed connection counts as a living
        // instance. Removing the path without this probe would cut a running instance off from its
        // callers.
        QLocalSocket probe;
        probe.connectToServer(path_);
        if (probe.waitForConnected(kProbeTimeoutMs)) {
            problem_ = QStringLiteral("another instance answers on ") + path_;
            return false;
        }
    }
    QLocalServer::removeServer(path_);  // left behind by an instance that ended abruptly
    if (server_.listen(path_)) return true;
    problem_ = server_.errorString();
    return false;
}

void ReadIdServer::onConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        if (clients_ >= kMaxClients) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++clients_;
        socket->setReadBufferSize(kRequest.size());
        // Counted down on destruction, not on disconnection, so a socket gives its place back
        // exactly once, whether it ends by hang-up or by timeout.
        connect(socket, &QObject::destroyed, this, [this] { --clients_; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The socket is also the timer's context: if it is deleted first, the shot lapses and
        // never touches a dead pointer.
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // The request is one short line: nothing longer is kept.
            if (socket->bytesAvailable() < kRequest.size()) return;
            const QByteArray got = socket->read(kRequest.size());  // more is not read
            if (got == kRequest) {
                socket->write(kAnswer);
                // Pushed out before the signal, because directly connected slots run inside the
                // emit and could hold the answer back.
                socket->flush();
                emit readIdRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

bool ForwardReadId(const QString& socketPath, QString* problem, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs)) {
        if (problem) *problem = QStringLiteral("no running instance answers on ") + socketPath;
        return false;
    }
    socket.write(kRequest);
    socket.waitForBytesWritten(timeoutMs);
    // The answer may arrive in pieces, so this waits until 3 bytes are in or a wait fails. The
    // timeout bounds each wait, not the whole call.
    while (socket.bytesAvailable() < kAnswer.size() && socket.waitForReadyRead(timeoutMs)) {
    }
    if (socket.read(kAnswer.size()) == kAnswer) return true;
    if (problem) *problem = QStringLiteral("the running instance did not take the request");
    return false;
}

}  // namespace padex::app
