#include "device/ReaderThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace padex::device {
namespace {

constexpr int kWaitMs = 5000;

class StubDevice : public HidDevice {
public:
    HidAttributes attributes() const override { return {}; }
    HidCaps caps() const override { return {}; }
    bool hasReadWriteAccess() const override { return true; }
    std::string name() const override { return "stub"; }
    void setDataEvent(HidDataEvent) override {}
    int writeFile(const uint8_t*, int) override { return 0; }
};

// Reports a test feeds in; -1 entries make the read fail.
class Source {
public:
    void push(std::vector<uint8_t> r) {
        std::lock_guard lock(m_);
        q_.push_back(std::move(r));
        cv_.notify_all();
    }
    ReaderThread::ReadFn fn() {
        return [this](std::vector<uint8_t>& buf) {
            std::unique_lock lock(m_);
            cv_.wait_for(lock, std::chrono::milliseconds(20), [&] { return !q_.empty(); });
            ++reads;
            if (q_.empty()) return 0;
            buf = std::move(q_.front());
            q_.pop_front();
            return buf.empty() ? -1 : int(buf.size());
        };
    }
    std::atomic<int> reads{0};

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::vector<uint8_t>> q_;
};

// Waits without running the event loop: nothing here needs the GUI thread.
bool WaitBlocked(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct Got {
    std::mutex m;
    std::vector<std::vector<uint8_t>> reports;
    size_t size() {
        std::lock_guard lock(m);
        return reports.size();
    }
};

TEST(ReaderThread, HandsReportsOnInOrderOnItsOwnThreadWithoutTheEventLoop) {
    StubDevice dev;
    Source src;
    Got got;
    std::atomic<bool> offGui{true};
    const std::thread::id gui = std::this_thread::get_id();
    ReaderThread reader(
        dev,
        [&](HidDevice& d, uint8_t id, const uint8_t* data, uint16_t size) {
            if (std::this_thread::get_id() == gui || &d != &dev) offGui = false;
            std::vector<uint8_t> r{id};
            r.insert(r.end(), data, data + size);
            std::lock_guard lock(got.m);
            got.reports.push_back(r);
        },
        src.fn());
    src.push({0x00, 0x22, 0x01});
    src.push({0x05});  // report ID alone: size 0
    src.push({0x00, 0x10});
    // The GUI thread serves nothing meanwhile (a busy window).
    ASSERT_TRUE(WaitBlocked([&] { return got.size() == 3; }));
    EXPECT_TRUE(offGui);
    EXPECT_EQ(got.reports[0], (std::vector<uint8_t>{0x00, 0x22, 0x01}));
    EXPECT_EQ(got.reports[1], (std::vector<uint8_t>{0x05}));
    EXPECT_EQ(got.reports[2], (std::vector<uint8_t>{0x00, 0x10}));
}

TEST(ReaderThread, StopWaitsForAHandlerInProgressAndNoneRunsAfter) {
    StubDevice dev;
    Source src;
    std::atomic<int> entered{0}, left{0};
    ReaderThread reader(
        dev,
        [&](HidDevice&, uint8_t, const uint8_t*, uint16_t) {
            ++entered;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ++left;
        },
        src.fn());
    src.push({0x00, 0x22});
    ASSERT_TRUE(WaitBlocked([&] { return entered == 1; }));
    reader.stop();
    EXPECT_EQ(left, 1);
    EXPECT_TRUE(reader.finished());
    src.push({0x00, 0x23});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(entered, 1);
}

TEST(ReaderThread, HandlerMayDestroyItsOwnReader) {
    StubDevice dev;
    Source src;
    std::atomic<int> handled{0};
    std::atomic<bool> gone{false};
    std::unique_ptr<ReaderThread> reader;
    std::mutex m;
    {
        std::lock_guard lock(m);
        reader = std::make_unique<ReaderThread>(
            dev,
            [&](HidDevice&, uint8_t, const uint8_t*, uint16_t) {
                ++handled;
                std::lock_guard lock(m);
                reader.reset();
                gone = true;
            },
            src.fn());
    }
    src.push({0x00, 0x01});
    src.push({0x00, 0x02});
    ASSERT_TRUE(WaitBlocked([&] { return gone.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(handled, 1);
}

TEST(ReaderThread, HandlerErrorsDoNotEndReception) {
    StubDevice dev;
    Source src;
    Got got;
    ReaderThread reader(
        dev,
        [&](HidDevice&, uint8_t, const uint8_t* data, uint16_t) {
            {
                std::lock_guard lock(got.m);
                got.reports.push_back({data[0]});
            }
            if (data[0] == 1) throw std::runtime_error("reply handler failed");
        },
        src.fn());
    src.push({0x00, 0x01});
    src.push({0x00, 0x02});
    ASSERT_TRUE(WaitBlocked([&] { return got.size() == 2; }));
    EXPECT_EQ(got.reports, (std::vector<std::vector<uint8_t>>{{1}, {2}}));
}

TEST(ReaderThread, ReadFailureEndsTheReader) {
    StubDevice dev;
    Source src;
    ReaderThread reader(
        dev, [](HidDevice&, uint8_t, const uint8_t*, uint16_t) {}, src.fn());
    src.push({});  // the read fails
    EXPECT_TRUE(WaitBlocked([&] { return reader.finished(); }));
}

// A write and the reply it brings: the writer's report of the write comes first, even when
// the reply is read before the write has returned; a write the board holds delays a reply
// by no more than the gate's bound.
TEST(WriterThread, TheWriteIsReportedBeforeTheReplyItBrings) {
    for (const bool stalled : {false, true}) {
        SCOPED_TRACE(stalled ? "the board holds the write" : "the write returns");
        StubDevice dev;
        Source src;
        // Long enough for a loaded machine where the write returns; short where it is held.
        auto gate = std::make_shared<WriteGate>(std::chrono::milliseconds(stalled ? 20 : 10'000));
        std::mutex m;
        std::vector<std::string> order;
        const auto note = [&](const std::string& what) {
            std::lock_guard lock(m);
            order.push_back(what);
        };
        std::atomic<bool> release{false};
        ReaderThread reader(
            dev,
            [&](HidDevice&, uint8_t, const uint8_t* data, uint16_t) {
                note("reply " + std::to_string(data[0]));
            },
            src.fn(), {}, gate);
        WriterThread writer(
            [&](const uint8_t* data, size_t length) {
                src.push({0x00, data[0]});  // the board answers before the write returns
                std::this_thread::sleep_for(std::chrono::milliseconds(2));  // read meanwhile
                while (stalled && !release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return int(length);
            },
            gate);
        ASSERT_TRUE(writer.post({0x22, 0x00}, [&](int n) { note("wrote " + std::to_string(n)); }));
        ASSERT_TRUE(WaitBlocked([&] {
            std::lock_guard lock(m);
            return !order.empty();
        }));
        release = true;
        ASSERT_TRUE(WaitBlocked([&] {
            std::lock_guard lock(m);
            return order.size() == 2;
        }));
        if (stalled)
            EXPECT_EQ(order, (std::vector<std::string>{"reply 34", "wrote 2"}));
        else
            EXPECT_EQ(order, (std::vector<std::string>{"wrote 2", "reply 34"}));
    }
}

// A board that takes no write: posts return at once, the queue holds kMaxQueued and refuses
// the rest, and stopping neither waits for the held write nor reports anything after.
TEST(WriterThread, AStalledBoardFillsTheBoundedQueueAndNeverBlocksThePoster) {
    auto held = std::make_shared<std::atomic<bool>>(true);
    auto writes = std::make_shared<std::atomic<int>>(0);
    std::atomic<int> reported{0};
    auto writer = std::make_unique<WriterThread>(
        [held, writes](const uint8_t*, size_t length) {
            ++*writes;
            while (*held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return int(length);
        },
        nullptr);
    int accepted = 0;
    for (int i = 0; i < 10'000; ++i)
        if (writer->post({0x10}, [&](int) { ++reported; })) ++accepted;
    ASSERT_TRUE(WaitBlocked([&] { return *writes == 1; }));
    // The first is with the board, the queue holds the bound, the rest are refused.
    EXPECT_LE(accepted, int(WriterThread::kMaxQueued) + 1);
    EXPECT_GE(accepted, int(WriterThread::kMaxQueued));
    writer.reset();  // returns with the write still held
    *held = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(*writes, 1);
}

}  // namespace
}  // namespace padex::device
