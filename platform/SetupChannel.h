#pragma once
// The setup commands of a second process (`padex-config --list`, `--apply FILE`, ...) reach
// the running instance the way --read-id does: a local socket in the user's runtime folder,
// callers of other users turned away. The instance runs the command on the board its window
// holds and sends the output back line by line, then the exit status.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace padex::platform {

QString SetupSocketPath(const QString& programName);

// One caller's answer, while the command runs in the instance.
class SetupReply {
public:
    virtual ~SetupReply() = default;
    virtual void out(const QString& line) = 0;
    virtual void err(const QString& line) = 0;
    virtual void finish(int status) = 0;
};

class SetupServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxClients = 4;
    // The request: one line of JSON, the arguments and the caller's folder.
    static constexpr qsizetype kMaxRequestBytes = 64 * 1024;
    static constexpr int kRequestTimeoutMs = 2000;

    explicit SetupServer(QString socketPath, QObject* parent = nullptr);
    ~SetupServer() override;
    bool listen();
    const QString& problem() const { return problem_; }

signals:
    // The reply lives until finish() has been called on it.
    void requested(const QStringList& args, const QString& workDir,
                   std::shared_ptr<SetupReply> reply);

private:
    struct Listener;
    void accept();

    QString path_;
    std::unique_ptr<Listener> listener_;
    QString problem_;
    // Shared with the replies, which may outlive the server.
    std::shared_ptr<int> clients_ = std::make_shared<int>(0);
};

// The caller's side: hands the arguments to the running instance and prints what it sends
// back (err true for error lines). The exit status, or none when no instance answers.
std::optional<int> ForwardSetup(const QString& socketPath, const QStringList& args,
                                const QString& workDir,
                                const std::function<void(bool err, const QString& line)>& print);

}  // namespace padex::platform
