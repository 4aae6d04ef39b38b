/*
 * Merges board updates under one mutex while the window lags. The first update taken makes offer
 * ask for a drain; until drain clears holding_, later ones are merged too, even if windowBehind is
 * false again by then.
 */
#include "app/ReplyBacklog.h"

namespace padex::app {

bool ReplyBacklog::KeepsReply(const std::vector<uint8_t>& reply) {
    // 0x10 confirms an assignment, 0x22 answers the ID, 0x27 confirms the factory default.
    return !reply.empty() && (reply[0] == 0x10 || reply[0] == 0x22 || reply[0] == 0x27);
}

ReplyBacklog::Offer ReplyBacklog::offer(ReplyUpdate& update, bool windowBehind) {
    std::lock_guard lock(mutex_);
    if (!holding_ && !windowBehind) return Offer::Post;
    const bool first = !holding_;
    holding_ = true;
    if (update.deviceId) held_.deviceId = std::move(update.deviceId);
    if (update.pin) held_.pin = update.pin;
    if (update.loaded) held_.loaded = std::move(update.loaded);
    // Replies of other kinds are dropped uncounted; with 1024 kept, a further one of these kinds
    // only raises lost.
    if (KeepsReply(update.reply)) {
        if (held_.replies.size() < kMaxKeptReplies)
            held_.replies.emplace_back(std::move(update.path), std::move(update.reply));
        else
            ++held_.lost;
    }
    return first ? Offer::PostDrain : Offer::Taken;
}

ReplyBacklog::Drained ReplyBacklog::drain() {
    std::lock_guard lock(mutex_);
    holding_ = false;
    return std::exchange(held_, {});
}

}  // namespace padex::app
