#include "udp/DatagramQueue.h"

namespace padex::udp {

void DatagramQueue::Batch::add(const char* data, uint32_t size, uint32_t address, uint16_t port) {
    entries.push_back({uint32_t(bytes.size()), size, address, port});
    bytes.append(data, size);
}

size_t DatagramQueue::Cost(const Batch& b) {
    return kBatchCost + b.bytes.size() + b.entries.size() * kEntryCost;
}

bool DatagramQueue::push(Batch batch) {
    std::lock_guard lock(mutex_);
    const size_t room = held_ < maxBytes_ ? maxBytes_ - held_ : 0;
    size_t keep = 0;
    for (size_t cost = kBatchCost; keep < batch.entries.size(); ++keep) {
        cost += batch.entries[keep].size + kEntryCost;
        if (cost > room) break;
    }
    const uint64_t lost = batch.entries.size() - keep;
    droppedTotal_ += lost + batch.droppedAfter;
    if (keep == 0) {
        if (lost == 0 && batch.droppedAfter == 0) return false;
        // The count goes where the datagrams would have been: after the last one waiting,
        // or, when the consumer holds all of them, in a place of its own.
        if (queue_.empty()) {
            queue_.emplace_back();
            held_ += Cost(queue_.back());
        }
        queue_.back().droppedAfter += lost + batch.droppedAfter;
    } else {
        if (lost > 0) {
            batch.bytes.resize(batch.entries[keep].offset);
            batch.bytes.shrink_to_fit();
            batch.entries.resize(keep);
            batch.droppedAfter += lost;
        }
        held_ += Cost(batch);
        queue_.push_back(std::move(batch));
    }
    if (woken_) return false;
    woken_ = true;
    return true;
}

bool DatagramQueue::refill() {
    if (taken_.empty()) {
        std::lock_guard lock(mutex_);  // held only for the swap: the receiver must not wait
        taken_.swap(queue_);
    }
    return !taken_.empty();
}

void DatagramQueue::releaseFront() {
    const size_t cost = Cost(taken_.front());
    taken_.pop_front();
    next_ = 0;
    std::lock_guard lock(mutex_);
    held_ -= cost;
}

std::optional<DatagramQueue::Item> DatagramQueue::next() {
    while (refill()) {
        const Batch& b = taken_.front();
        if (next_ < b.entries.size()) {
            // The batch stays until the call after its last datagram, so the bytes given out
            // stay valid until then.
            const Batch::Entry& e = b.entries[next_++];
            return Item{std::string_view(b.bytes.data() + e.offset, e.size), e.address, e.port, 0};
        }
        Item lost;
        lost.dropped = b.droppedAfter;
        releaseFront();
        if (lost.dropped == 0) continue;
        // Counts with no datagram between them (the receiver kept losing while this batch
        // was being delivered) read as one loss.
        while (refill() && taken_.front().entries.empty()) {
            lost.dropped += taken_.front().droppedAfter;
            releaseFront();
        }
        return lost;
    }
    return std::nullopt;
}

bool DatagramQueue::finishRound() {
    std::lock_guard lock(mutex_);
    woken_ = !taken_.empty() || !queue_.empty();
    return woken_;
}

size_t DatagramQueue::heldBytes() const {
    std::lock_guard lock(mutex_);
    return held_;
}

uint64_t DatagramQueue::droppedTotal() const {
    std::lock_guard lock(mutex_);
    return droppedTotal_;
}

}  // namespace padex::udp
