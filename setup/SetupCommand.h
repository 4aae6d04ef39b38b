#pragma once
// The setup commands of the command line: --list, --show, --export, --apply and --set, run
// against a BoardLink, writing their lines to the caller and ending with an exit status
// (0 only on success). The same session serves a process of its own and a running window
// that a second process hands its request to.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "setup/BoardLink.h"
#include "setup/PinSetup.h"

namespace padex::setup {

class SetupApplier;

struct SetupRequest {
    enum class Kind { List, Show, Export, Apply, Set };
    Kind kind = Kind::List;
    std::optional<uint32_t> board;  // --board ID
    std::string boardPath;          // the window's selected board, when it asks itself
    bool json = false;              // --show --json
    QString file;                   // --apply, --export: absolute
    PinSetup pin;                   // --set, its list read already
};

struct ParsedRequest {
    bool any = false;  // the arguments name a setup command
    std::optional<SetupRequest> request;
    QString error;  // when any and no request
};

// args without the program name. Relative files are taken from workDir. A pc-operation
// list for --set is read here, so that a running window gets the lines, not a path.
ParsedRequest ParseSetupRequest(const QStringList& args, const QString& workDir);

// The options' help lines, for --help.
QString SetupHelpText();

class SetupSession : public QObject {
    Q_OBJECT
public:
    static constexpr int kReplyTimeoutMs = 1500;

    struct Config {
        QString recordFile;  // the record; DefaultRecordFile() when empty
        QString sideDir;     // where the pin lists go, ending in "/"
        int replyTimeoutMs = kReplyTimeoutMs;
        int confirmTimeoutMs = 1500;
    };

    SetupSession(BoardLink& link, Config config, QObject* parent = nullptr);
    ~SetupSession() override;

    // Runs the request; out() gets each line of output (without its line end), finished()
    // the exit status once.
    void run(const SetupRequest& request);

signals:
    void out(const QString& line);
    void err(const QString& line);
    void finished(int status);

private:
    struct BoardInfo {
        std::string path;
        std::optional<uint32_t> id;
        int type = -1;
        unsigned version = 0;
    };
    void readId(size_t index, std::function<void(std::optional<BoardInfo>)> done);
    void findBoard(std::function<void(std::optional<BoardInfo>)> done);
    void list(size_t index, std::vector<std::string> paths, int listed);
    void show(const std::string& key);
    void exportTo(const std::string& key);
    void apply(const BoardInfo& board, std::vector<PinSetup> pins);
    void end(int status);

    BoardLink& link_;
    Config config_;
    SetupRequest request_;
    QTimer timer_;
    std::function<void(const uint8_t*, size_t)> onReply_;
    std::unique_ptr<SetupApplier> applier_;
    bool ended_ = false;
};

}  // namespace padex::setup
