#include "platform/ReadIdChannel.h"

#include <QDir>
#include <QStandardPaths>

namespace padex::platform {

QString ReadIdSocketPath(const QString& programName) {
    // The runtime folder is the user's own (mode 0700); Qt makes a private one where the
    // session names none. A name without a folder would land in the shared /tmp.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(folder).filePath(programName + QStringLiteral(".socket"));
}

}  // namespace padex::platform
