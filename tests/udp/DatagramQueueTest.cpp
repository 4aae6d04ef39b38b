// The byte-bounded hand-over of datagrams from the receiving thread to the logging thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "udp/DatagramQueue.h"

using padex::udp::DatagramQueue;

namespace {

// A datagram of `size` bytes that starts with its number.
std::string Datagram(int n, size_t size) {
    std::string d = std::to_string(n) + ":";
    d.resize(std::max(size, d.size()), 'x');
    return d;
}

DatagramQueue::Batch BatchOf(const std::vector<std::string>& datagrams) {
    DatagramQueue::Batch b;
    for (const std::string& d : datagrams) b.add(d.data(), uint32_t(d.size()), 0x7F000001, 9);
    return b;
}

// Everything the consumer is given, in order: the datagrams' bytes, and "-N" for N dropped.
std::vector<std::string> Drain(DatagramQueue& q) {
    std::vector<std::string> got;
    while (auto item = q.next())
        got.push_back(item->dropped ? "-" + std::to_string(item->dropped)
                                    : std::string(item->bytes));
    return got;
}

}  // namespace

// While nobody consumes, a flood fills the queue to its bound and no further; the consumer
// then gets the datagrams that fitted, in order, and one count for all the others.
TEST(DatagramQueue, AFloodFillsTheBoundAndTheRestIsCounted) {
    struct Flood {
        const char* what;
        size_t size;
        int count;
    };
    const Flood floods[] = {
        {"2 KB datagrams", 2048, 20'000},
        {"empty datagrams", 0, 200'000},
        {"100-byte datagrams", 100, 100'000},
    };
    constexpr size_t kBound = 1 << 20;
    for (const Flood& f : floods) {
        SCOPED_TRACE(f.what);
        DatagramQueue q(kBound);
        int wakes = 0;
        for (int i = 0; i < f.count; i += 64) {
            std::vector<std::string> batch;
            for (int j = i; j < std::min(i + 64, f.count); ++j)
                batch.push_back(Datagram(j, f.size));
            wakes += q.push(BatchOf(batch));
            ASSERT_LE(q.heldBytes(), kBound + DatagramQueue::kBatchCost);
        }
        EXPECT_EQ(wakes, 1);  // one wake-up while the consumer has not run

        const std::vector<std::string> got = Drain(q);
        ASSERT_GE(got.size(), 2u);
        const int kept = int(got.size()) - 1;
        for (int i = 0; i < kept; ++i) ASSERT_EQ(got[size_t(i)], Datagram(i, f.size));
        EXPECT_EQ(got.back(), "-" + std::to_string(f.count - kept));
        EXPECT_EQ(q.droppedTotal(), uint64_t(f.count - kept));
        EXPECT_GT(size_t(kept) * (f.size + DatagramQueue::kEntryCost), kBound / 2);
        EXPECT_FALSE(q.finishRound());
        EXPECT_EQ(q.heldBytes(), 0u);
    }
}

// A loss is reported at its place in the sequence, also when the consumer holds every
// datagram that waited; once room is free again, datagrams are taken again.
TEST(DatagramQueue, LossesKeepTheirPlaceBetweenRounds) {
    // Room for two 100-byte datagrams in one batch, not for a third.
    const size_t bound = DatagramQueue::kBatchCost + 2 * (100 + DatagramQueue::kEntryCost);
    DatagramQueue q(bound);
    auto d = [](int n) { return Datagram(n, 100); };

    EXPECT_TRUE(q.push(BatchOf({d(0), d(1), d(2)})));  // d2 does not fit
    EXPECT_FALSE(q.push(BatchOf({d(3)})));
    auto first = q.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes, d(0));
    EXPECT_EQ(first->address, 0x7F000001u);
    EXPECT_EQ(first->port, 9);
    // The consumer holds all that waited; still full, so d4 is lost after the count so far,
    // and the consumer reads the two counts as one.
    EXPECT_FALSE(q.push(BatchOf({d(4)})));
    EXPECT_EQ(Drain(q), (std::vector<std::string>{d(1), "-3"}));
    EXPECT_FALSE(q.finishRound());

    EXPECT_TRUE(q.push(BatchOf({d(5)})));   // idle again: the next push wakes the consumer
    EXPECT_FALSE(q.push(BatchOf({d(6)})));  // a batch of its own costs more than is left
    EXPECT_TRUE(q.finishRound());           // items still wait: wake again
    EXPECT_EQ(Drain(q), (std::vector<std::string>{d(5), "-1"}));
    EXPECT_EQ(q.droppedTotal(), 4u);
    EXPECT_FALSE(q.push(DatagramQueue::Batch{}));  // an empty receive changes nothing
    EXPECT_FALSE(q.finishRound());

    // Losses the receiver learnt of elsewhere (the kernel's) take their place as well.
    DatagramQueue::Batch kernel;
    kernel.droppedAfter = 5;
    EXPECT_TRUE(q.push(std::move(kernel)));
    EXPECT_FALSE(q.push(BatchOf({d(8)})));
    EXPECT_EQ(Drain(q), (std::vector<std::string>{"-5", d(8)}));
    EXPECT_EQ(q.droppedTotal(), 9u);
}

// A receiver and a consumer on their own threads: every datagram is either delivered, in
// order, or counted.
TEST(DatagramQueue, ConcurrentFloodLosesNothingUncounted) {
    DatagramQueue q(64 << 10);
    constexpr int kSent = 50'000;
    std::thread receiver([&] {
        for (int i = 0; i < kSent; i += 16) {
            std::vector<std::string> batch;
            for (int j = i; j < i + 16; ++j) batch.push_back(Datagram(j, 200));
            q.push(BatchOf(batch));
        }
    });
    int delivered = 0, last = -1;
    uint64_t dropped = 0;
    auto take = [&] {
        while (auto item = q.next()) {
            if (item->dropped) {
                dropped += item->dropped;
                continue;
            }
            const int n = std::stoi(std::string(item->bytes));
            ASSERT_GT(n, last);
            last = n;
            ++delivered;
        }
    };
    while (delivered + int(dropped) < kSent) {
        take();
        q.finishRound();
        if (delivered + int(dropped) < kSent) std::this_thread::yield();
    }
    receiver.join();
    take();
    EXPECT_EQ(delivered + int(dropped), kSent);
    EXPECT_EQ(dropped, q.droppedTotal());
    EXPECT_EQ(q.heldBytes(), 0u);
}
