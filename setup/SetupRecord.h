#pragma once
// The record of what each board's pins were set to. The board cannot be asked (no command
// reads an assignment back), so every assignment it confirms is kept here: per user (a file
// in the user's data folder), per board (by its device ID once read, else by its device path
// until then), per pin, with the time it was set.
#include <QString>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "setup/PinSetup.h"

namespace padex::setup {

// "id:305419896" or "path:/dev/hidraw3".
std::string BoardKeyForId(uint32_t id);
std::string BoardKeyForPath(const std::string& path);

// The record file of this user: setup-record.json in the data folder.
QString DefaultRecordFile();

// Now as the record writes it: ISO 8601 in UTC to the second.
QString NowIso();

class SetupRecord {
public:
    // A record file larger than this is not read (and not overwritten: it is left for the
    // user to look at); the record keeps at most this many boards, the least recently set
    // dropped first.
    static constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;
    static constexpr size_t kMaxBoards = 32;

    explicit SetupRecord(QString path);
    const QString& path() const { return path_; }

    // The file is read anew at every call: another instance may have written it.
    std::vector<PinSetup> pins(const std::string& board) const;
    std::vector<std::string> boards() const;

    // Adds or replaces the pin's entry and writes the file; problem says why it could not.
    bool commit(const std::string& board, const PinSetup& pin, QString* problem = nullptr);
    // The entries kept under the device path move to the board's ID (per pin, the later one
    // stays). Nothing to do when none are kept under the path.
    bool identify(const std::string& path, uint32_t id, QString* problem = nullptr);
    // The board forgot its setup (factory default): so does the record.
    bool clear(const std::string& board, QString* problem = nullptr);

private:
    using Boards = std::map<std::string, std::vector<PinSetup>>;
    std::optional<Boards> load(QString* problem) const;
    bool save(Boards boards, QString* problem) const;

    QString path_;
};

// Assignments sent and waiting for the board's 0x10, per device, oldest first. The reply
// names no pin, so each 0x10 confirms the oldest one still waiting; one not confirmed within
// the time-out is dropped unrecorded.
class PendingConfirmations {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kMaxPending = 16;  // per device; the oldest goes first
    static constexpr std::chrono::milliseconds kTimeout{2000};

    void sent(const std::string& device, PinSetup pin, Clock::time_point now = Clock::now());
    std::optional<PinSetup> confirmed(const std::string& device,
                                      Clock::time_point now = Clock::now());
    size_t waiting(const std::string& device) const;
    void forget(const std::string& device) { pending_.erase(device); }

private:
    struct Sent {
        PinSetup pin;
        Clock::time_point at;
    };
    std::map<std::string, std::deque<Sent>> pending_;
};

}  // namespace padex::setup
