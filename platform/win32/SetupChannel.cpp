// Windows: no setup channel yet; a setup command opens the board itself.
#include "platform/SetupChannel.h"

#include <utility>

#include "platform/ReadIdChannel.h"

namespace padex::platform {

// The suffix keeps this name apart from the read-ID channel's own.
QString SetupSocketPath(const QString& programName) {
    return ReadIdSocketPath(programName + QStringLiteral(".setup"));
}

// Empty, but it must be a complete type for make_unique and for the destructor that deletes it.
struct SetupServer::Listener {};

SetupServer::SetupServer(QString socketPath, QObject* parent)
    : QObject(parent), path_(std::move(socketPath)), listener_(std::make_unique<Listener>()) {}

SetupServer::~SetupServer() = default;

bool SetupServer::listen() {
    problem_ = QStringLiteral("no setup channel on this system");
    return false;
}

void SetupServer::accept() {}

std::optional<int> ForwardSetup(const QString&, const QStringList&, const QString&,
                                const std::function<void(bool, const QString&)>&) {
    // The same result the POSIX side gives when it cannot connect, so callers need no special case
    // for Windows.
    return std::nullopt;
}

}  // namespace padex::platform
