#include "device/ReaderThread.h"

#include <gtest/gtest.h>
#include <QTest>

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

// Waits without running the event loop, so that no hand-over can complete meanwhile.
bool WaitBlocked(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(ReaderThread, HandsReportsOverInOrderOnTheGuiThread) {
    QObject context;
    StubDevice dev;
    Source src;
    std::vector<std::vector<uint8_t>> got;
    bool onGui = true;
    ReaderThread reader(
        &context, dev,
        [&](HidDevice& d, uint8_t id, const uint8_t* data, uint16_t size) {
            onGui = onGui && QThread::currentThread() == context.thread() && &d == &dev;
            std::vector<uint8_t> r{id};
            r.insert(r.end(), data, data + size);
            got.push_back(r);
        },
        src.fn());
    src.push({0x00, 0x22, 0x01});
    src.push({0x05});  // report ID alone: size 0
    src.push({0x00, 0x10});
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() == 3; }, kWaitMs));
    EXPECT_TRUE(onGui);
    EXPECT_EQ(got[0], (std::vector<uint8_t>{0x00, 0x22, 0x01}));
    EXPECT_EQ(got[1], (std::vector<uint8_t>{0x05}));
    EXPECT_EQ(got[2], (std::vector<uint8_t>{0x00, 0x10}));
}

TEST(ReaderThread, StopWhileTheReaderWaitsInAHandOver) {
    QObject context;
    StubDevice dev;
    Source src;
    int handled = 0;
    ReaderThread reader(
        &context, dev, [&](HidDevice&, uint8_t, const uint8_t*, uint16_t) { ++handled; }, src.fn());
    src.push({0x00, 0x22});
    // Without the event loop the hand-over cannot run: the reader stays blocked in it until
    // the report has been taken and it waits for the GUI thread.
    ASSERT_TRUE(WaitBlocked([&] { return src.reads >= 1; }));
    QThread::msleep(50);
    reader.stop();  // from the GUI thread, which the reader waits for: must not deadlock
    EXPECT_TRUE(reader.finished());
    QTest::qWait(50);  // the queued call is dropped, not run
    EXPECT_EQ(handled, 0);
}

TEST(ReaderThread, HandlerMayDestroyItsOwnReader) {
    QObject context;
    StubDevice dev;
    Source src;
    int handled = 0;
    std::unique_ptr<ReaderThread> reader;
    reader = std::make_unique<ReaderThread>(
        &context, dev,
        [&](HidDevice&, uint8_t, const uint8_t*, uint16_t) {
            ++handled;
            reader.reset();  // a refresh run from inside a reply
        },
        src.fn());
    src.push({0x00, 0x01});
    src.push({0x00, 0x02});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader; }, kWaitMs));
    QTest::qWait(100);
    EXPECT_EQ(handled, 1);
}

TEST(ReaderThread, HandlerErrorsDoNotEndReception) {
    QObject context;
    StubDevice dev;
    Source src;
    std::vector<uint8_t> codes;
    ReaderThread reader(
        &context, dev,
        [&](HidDevice&, uint8_t, const uint8_t* data, uint16_t) {
            codes.push_back(data[0]);
            if (data[0] == 1) throw std::runtime_error("reply handler failed");
        },
        src.fn());
    src.push({0x00, 0x01});
    src.push({0x00, 0x02});
    ASSERT_TRUE(QTest::qWaitFor([&] { return codes.size() == 2; }, kWaitMs));
    EXPECT_EQ(codes, (std::vector<uint8_t>{1, 2}));
}

TEST(ReaderThread, ReadFailureEndsTheReader) {
    QObject context;
    StubDevice dev;
    Source src;
    ReaderThread reader(
        &context, dev, [](HidDevice&, uint8_t, const uint8_t*, uint16_t) {}, src.fn());
    src.push({});  // the read fails
    EXPECT_TRUE(QTest::qWaitFor([&] { return reader.finished(); }, kWaitMs));
}

TEST(ReaderThread, NoHandlerRunsOnceTheContextIsGone) {
    auto context = std::make_unique<QObject>();
    StubDevice dev;
    Source src;
    int handled = 0;
    ReaderThread reader(
        context.get(), dev, [&](HidDevice&, uint8_t, const uint8_t*, uint16_t) { ++handled; },
        src.fn());
    src.push({0x00, 0x01});
    ASSERT_TRUE(WaitBlocked([&] { return src.reads >= 1; }));
    QThread::msleep(50);
    context.reset();  // the pending call goes with it and the reader is released
    src.push({0x00, 0x02});
    QTest::qWait(100);
    EXPECT_EQ(handled, 0);
    reader.stop();
}

}  // namespace
}  // namespace padex::device
