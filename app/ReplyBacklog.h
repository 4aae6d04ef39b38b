#pragma once
// The window's share of the board's replies while the window is too far behind to take them
// one by one: what it shows is only ever the latest, so the latest is kept; the replies its
// setup side acts on (a confirmation, an ID, a cleared board) are kept in order, bounded.
#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace padex::app {

struct ReplyUpdate {
    std::string path;  // the board's
    std::vector<uint8_t> reply;
    std::optional<QString> deviceId;
    std::optional<int> pin;
    std::optional<std::vector<std::string>> loaded;  // a pin's list to show
};

class ReplyBacklog {
public:
    static constexpr size_t kMaxKeptReplies = 1024;

    enum class Offer {
        Post,       // the window is not behind: post the update to it as it is
        PostDrain,  // taken into the backlog, the first since the last drain: post a drain
        Taken,      // taken into the backlog; a drain is on its way
    };
    // windowBehind: the updates already waiting for the window are at their bound. Once one
    // update is taken every later one is too until the drain, so none overtakes another.
    Offer offer(ReplyUpdate& update, bool windowBehind);

    struct Drained {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> replies;  // path, reply
        std::optional<QString> deviceId;
        std::optional<int> pin;
        std::optional<std::vector<std::string>> loaded;
        unsigned lost = 0;  // replies for the setup side beyond the bound
    };
    // On the window's thread: everything taken, in order; updates are posted again after it.
    Drained drain();

    // The reply kinds the setup side acts on.
    static bool KeepsReply(const std::vector<uint8_t>& reply);

private:
    std::mutex mutex_;
    bool holding_ = false;
    Drained held_;
};

}  // namespace padex::app
