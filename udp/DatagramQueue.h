#pragma once
// Datagrams on their way from the thread that receives them to the thread that logs them.
// The queue is bounded by bytes: while the logging thread is behind (a flood faster than the
// log takes it, the log's mirror slow) what does not fit is dropped and counted, and the
// count takes the place of the lost datagrams in the sequence the logging thread is given.
// No sockets here: every system's socket shares it.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace padex::udp {

class DatagramQueue {
public:
    // What one receive call brought: the datagrams back to back, so that the receiving
    // thread makes two allocations per batch rather than one per datagram.
    struct Batch {
        struct Entry {
            uint32_t offset = 0;
            uint32_t size = 0;
            uint32_t address = 0;  // host order
            uint16_t port = 0;
        };
        std::string bytes;
        std::vector<Entry> entries;
        uint64_t droppedAfter = 0;  // datagrams lost right after these

        void add(const char* data, uint32_t size, uint32_t address, uint16_t port);
    };

    // One step of the delivery: a datagram, or (dropped non-zero) the number of datagrams
    // lost at this point of the sequence.
    struct Item {
        std::string_view bytes;
        uint32_t address = 0;  // host order
        uint16_t port = 0;
        uint64_t dropped = 0;
    };

    // What a datagram and a batch cost beside their bytes, so that a flood of empty
    // datagrams is bounded as well.
    static constexpr size_t kEntryCost = 64;
    static constexpr size_t kBatchCost = 128;

    explicit DatagramQueue(size_t maxBytes) : maxBytes_(maxBytes) {}

    // Receiving thread: queues, in order, as many of the batch's datagrams as fit and counts
    // the rest as dropped (after those the batch says were lost already: a batch of no
    // datagrams reports losses the receiver learnt of elsewhere, the kernel's say). True when the
    // consumer is to be woken: it was idle, and is now marked as woken until finishRound() says
    // otherwise.
    bool push(Batch batch);

    // Consumer: the next item in arrival order; nothing when nothing waits. An item's bytes
    // stay valid until the next call.
    std::optional<Item> next();
    // Consumer, at the end of a round of next() calls: true when items still wait, so the
    // consumer must be woken again (it stays marked as woken); false when it goes idle.
    bool finishRound();

    // Bytes held, waiting or being delivered, as counted against the bound; at most the
    // bound plus one kBatchCost (the place of a drop count).
    size_t heldBytes() const;
    uint64_t droppedTotal() const;

private:
    static size_t Cost(const Batch& b);
    bool refill();        // consumer: moves what waits into taken_; false when nothing does
    void releaseFront();  // consumer: drops taken_'s first batch and its cost

    const size_t maxBytes_;
    mutable std::mutex mutex_;
    std::deque<Batch> queue_;
    size_t held_ = 0;
    uint64_t droppedTotal_ = 0;
    bool woken_ = false;

    // Consumer only: batches moved out of queue_, and the next entry of the first.
    std::deque<Batch> taken_;
    size_t next_ = 0;
};

}  // namespace padex::udp
