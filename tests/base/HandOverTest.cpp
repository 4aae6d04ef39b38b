// The worker-to-GUI hand-over: runs on the GUI thread, waits for it, and can be cancelled
// while a worker waits, so the GUI thread can stop and join workers without deadlock.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <thread>

#include "base/HandOver.h"
#include "tests/support/SpinUntil.h"

using padex::HandOver;

namespace {
using padex::test::SpinUntil;
}  // namespace

TEST(HandOver, RunsOnTheGuiThreadAndWaits) {
    QObject context;
    HandOver handOver(&context);
    std::atomic<int> ranOnGui{0};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            const bool ok = handOver.call([&] {
                if (QThread::currentThread() == context.thread()) ++ranOnGui;
            });
            // The call only returns after the function ran.
            EXPECT_TRUE(ok);
            EXPECT_EQ(ranOnGui.load(), i + 1);
        }
        returned = true;
    });
    SpinUntil([&] { return returned.load(); });
    worker.join();
    EXPECT_EQ(ranOnGui.load(), 100);
}

TEST(HandOver, CancelReleasesAWaitingWorkerWithoutRunning) {
    QObject context;
    HandOver handOver(&context);
    std::atomic<bool> started{false};
    std::atomic<bool> ran{false};
    bool result = true;
    std::thread worker([&] {
        started = true;
        result = handOver.call([&] { ran = true; });
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    handOver.cancel();  // the GUI thread never spun: the worker is still waiting
    worker.join();
    EXPECT_FALSE(result);
    QCoreApplication::processEvents();  // the queued call is dropped, not run
    EXPECT_FALSE(ran);
    EXPECT_FALSE(handOver.call([&] { ran = true; }));
}

TEST(HandOver, ContextDestroyedReleasesTheWorker) {
    auto* context = new QObject;
    HandOver handOver(context);
    std::atomic<bool> started{false};
    bool result = true;
    std::thread worker([&] {
        started = true;
        result = handOver.call([] {});
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    delete context;  // drops the queued call; its guard wakes the worker
    worker.join();
    EXPECT_FALSE(result);
}

TEST(HandOver, CallOnTheGuiThreadRunsDirectly) {
    QObject context;
    HandOver handOver(&context);
    bool ran = false;
    EXPECT_TRUE(handOver.call([&] { ran = true; }));
    EXPECT_TRUE(ran);
}
