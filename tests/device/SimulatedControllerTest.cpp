#include "device/SimulatedController.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>
#include <condition_variable>
#include <mutex>

#include <thread>

#include "device/Protocol.h"
#include "tests/support/Language.h"
#include "tests/support/SpinUntil.h"

namespace padex::device {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kWaitMs = 5000;

struct Listed {
    HidAttributes attributes;
    HidCaps caps;
    bool readWrite;
};

std::vector<Listed> List(HidController& c) {
    std::vector<Listed> out;
    c.enumerate([&](HidDevice& d, int idx) {
        EXPECT_EQ(idx, int(out.size()));
        out.push_back({d.attributes(), d.caps(), d.hasReadWriteAccess()});
        return true;
    });
    return out;
}

// Checks out the devices at the given list positions (one enumeration, as a refresh does).
std::vector<std::unique_ptr<HidDevice>> CheckOut(HidController& c, std::vector<int> indices) {
    std::vector<std::unique_ptr<HidDevice>> out(indices.size());
    c.enumerate([&](HidDevice&, int idx) {
        for (size_t i = 0; i < indices.size(); ++i)
            if (indices[i] == idx) out[i] = c.checkOutByIndex(idx);
        return true;
    });
    return out;
}

Bytes Frame(const CommandReport& cmd) {
    const OutputFrame f = FrameReport(cmd.data(), cmd.size());
    return Bytes(f.begin(), f.end());
}

int Write(HidDevice& d, const CommandReport& cmd) {
    const Bytes f = Frame(cmd);
    return d.writeFile(f.data(), int(f.size()));
}

// Binds a device and keeps what it delivers, on the reader's thread: report ID first, then
// the data bytes. While held, the handler does not return (a reader kept busy).
struct Receiver {
    mutable std::mutex m;
    std::condition_variable cv;
    std::vector<Bytes> got;
    bool held = false;
    void bind(HidDevice& d) {
        d.setDataEvent([this](HidDevice&, uint8_t id, const uint8_t* data, uint16_t size) {
            Bytes r{id};
            r.insert(r.end(), data, data + size);
            std::unique_lock lock(m);
            got.push_back(std::move(r));
            cv.wait(lock, [&] { return !held; });
        });
    }
    void hold(bool h) {
        {
            std::lock_guard lock(m);
            held = h;
        }
        cv.notify_all();
    }
    std::vector<Bytes> reports() const {
        std::lock_guard lock(m);
        return got;
    }
    void clear() {
        std::lock_guard lock(m);
        got.clear();
    }
    bool waitFor(size_t n) {
        return QTest::qWaitFor([&] { return reports().size() >= n; }, kWaitMs);
    }
};

TEST(SimulatedController, ListsBoardsAndAddedDevicesInOrder) {
    SimulatedController c(nullptr, 2);
    QSignalSpy changes(&c, &HidController::deviceChange);
    const int mouse = c.addDevice({0x046D, 0xC077}, {5, 0}, true);
    const int shortBoard = c.addDevice({kBoardVendorId, kBoardProductId}, {65, 63}, true);
    const int readOnly = c.addDevice({kBoardVendorId, kBoardProductId}, {65, 65}, false);
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(c.boardCount(), 2);
    EXPECT_EQ(mouse, 2);
    EXPECT_EQ(shortBoard, 3);

    auto list = List(c);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].attributes.vendorId, kBoardVendorId);
    EXPECT_EQ(list[1].caps.outputReportByteLength, 65);
    EXPECT_EQ(list[2].attributes.productId, 0xC077);
    EXPECT_EQ(list[3].caps.outputReportByteLength, 63);
    EXPECT_FALSE(list[4].readWrite);

    c.removeDevice(mouse);
    c.unplug(readOnly);
    list = List(c);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].caps.outputReportByteLength, 63);
    EXPECT_EQ(changes.count(), 5);

    // The first device-set change comes from the event loop.
    QSignalSpy first(&c, &HidController::deviceChange);
    EXPECT_TRUE(first.wait(kWaitMs));
}

TEST(SimulatedController, CheckOutIsExclusiveUntilRelease) {
    SimulatedController c(nullptr, 1);
    int stops = 0;
    c.enumerate([&](HidDevice&, int) { return ++stops, false; });
    EXPECT_EQ(stops, 1);
    c.addDevice({1, 2}, {3, 3}, true);
    c.enumerate([&](HidDevice&, int) { return ++stops, false; });
    EXPECT_EQ(stops, 2);  // stopped after the first device

    auto first = CheckOut(c, {0, 5, -1});
    ASSERT_TRUE(first[0]);
    EXPECT_FALSE(first[1]);
    EXPECT_FALSE(first[2]);
    EXPECT_FALSE(CheckOut(c, {0})[0]);
    first[0].reset();
    EXPECT_TRUE(CheckOut(c, {0})[0]);
}

TEST(SimulatedController, AnswersAsTheBoard) {
    SimulatedController c(nullptr, 1);
    auto dev = std::move(CheckOut(c, {0})[0]);
    ASSERT_TRUE(dev);
    Receiver rx;
    rx.bind(*dev);
    std::vector<Bytes> observed;
    c.setTrafficObserver([&](const Bytes& r) { observed.push_back(r); });

    CommandReport assign{};
    assign[0] = 0x10;
    assign[1] = 3;
    assign[2] = 0x05;  // PC operation
    EXPECT_EQ(Write(*dev, ReadDeviceIdTemplate()), 65);
    EXPECT_EQ(Write(*dev, LedTemplate()), 65);  // no answer
    EXPECT_EQ(Write(*dev, assign), 65);
    EXPECT_EQ(Write(*dev, ReadKeyCodeTemplate()), 65);
    EXPECT_EQ(Write(*dev, FactoryDefaultTemplate()), 65);
    ASSERT_TRUE(rx.waitFor(4));
    QTest::qWait(50);
    ASSERT_EQ(rx.reports().size(), 4u);

    for (const Bytes& r : rx.reports()) EXPECT_EQ(r.size(), 65u);
    const test::ScopedLanguage chinese(LanguageVariant::Chinese);  // the board line is its alone
    const ReplyEffect id = DecodeReply(rx.reports()[0].data() + 1, 64);
    EXPECT_EQ(id.deviceIdText, QStringLiteral("305419896"));
    ASSERT_EQ(id.logLines.size(), 2u);
    EXPECT_EQ(id.logLines[1], QString::fromUtf8("板子类型：3  软件版本：261  "));
    EXPECT_EQ(rx.reports()[1][1], 0x10);
    EXPECT_EQ(rx.reports()[2][1], 0x11);
    EXPECT_EQ(rx.reports()[3][1], 0x27);
    EXPECT_EQ(c.pinKind(3), uint8_t(0x05));
    EXPECT_FALSE(c.pinKind(4));

    const auto traffic = c.traffic(0);
    ASSERT_EQ(traffic.size(), 5u);
    EXPECT_EQ(traffic, observed);
    EXPECT_EQ(traffic[1], Frame(LedTemplate()));
}

TEST(SimulatedController, PressReportsThePinAndItsPcOperation) {
    SimulatedController c(nullptr, 1);
    auto dev = std::move(CheckOut(c, {0})[0]);
    Receiver rx;
    rx.bind(*dev);
    CommandReport assign{};
    assign[0] = 0x10;
    assign[1] = 3;
    assign[2] = 0x05 | 0x80;  // trigger bits do not change the kind
    Write(*dev, assign);
    ASSERT_TRUE(rx.waitFor(1));
    rx.clear();

    c.press(3);
    c.press(2);  // pin without a PC operation: keys only
    ASSERT_TRUE(rx.waitFor(3));
    QTest::qWait(50);
    ASSERT_EQ(rx.reports().size(), 3u);
    EXPECT_EQ(rx.reports()[0][1], 0x23);
    EXPECT_EQ(rx.reports()[0][1 + 3], 1);
    EXPECT_EQ(rx.reports()[1][1], 0x24);
    EXPECT_EQ(rx.reports()[1][2], 3);
    EXPECT_EQ(rx.reports()[2][1 + 2], 1);

    // A pin beyond what a report can name sends nothing.
    EXPECT_FALSE(c.press(256));
    EXPECT_FALSE(c.press(2147483647));
    EXPECT_FALSE(c.press(-1));
    QTest::qWait(50);
    EXPECT_EQ(rx.reports().size(), 3u);
}

// A flood of commands and of board reports: the board keeps the latest reports it got, and
// reports the window has not taken yet wait in a queue of bounded length.
TEST(SimulatedController, RecordsAndQueuesBoundedly) {
    SimulatedController c(nullptr, 1);
    auto dev = std::move(CheckOut(c, {0})[0]);
    const size_t sent = SimulatedController::kTrafficKept + 10;
    for (size_t i = 0; i < sent; ++i) {
        CommandReport led = LedTemplate();
        led[1] = uint8_t(i);
        led[2] = uint8_t(i >> 8);
        Write(*dev, led);
    }
    const auto traffic = c.traffic(0);
    ASSERT_EQ(traffic.size(), SimulatedController::kTrafficKept);
    EXPECT_EQ(traffic.front()[2] | traffic.front()[3] << 8, 10);  // the oldest ten went
    EXPECT_EQ(traffic.back()[2] | traffic.back()[3] << 8, int(sent - 1));

    Receiver rx;
    rx.bind(*dev);
    rx.hold(true);  // the reader stays in the handler of the first report
    const size_t flood = 3 * SimulatedController::kInputQueued;
    for (size_t i = 0; i < flood; ++i) c.send({0x00, 0x23});
    rx.hold(false);
    ASSERT_TRUE(
        test::SpinUntil([&] { return rx.reports().size() >= SimulatedController::kInputQueued; }));
    QTest::qWait(200);
    // The reader holds one report in its handler beside the full queue.
    EXPECT_LE(rx.reports().size(), SimulatedController::kInputQueued + 1);
    c.send({0x00, 0x27});  // room again once the reader has caught up
    ASSERT_TRUE(test::SpinUntil([&] { return rx.reports().back()[1] == 0x27; }));
}

TEST(SimulatedController, DeliversOnlyWhileBound) {
    SimulatedController c(nullptr, 2);
    auto devs = CheckOut(c, {0, 1});
    Receiver rx;
    c.send({0x00, 0x11});  // not bound yet: lost, as with a board nobody reads
    rx.bind(*devs[0]);
    c.send({0x00, 0x10}, 1);  // board 1 is not bound
    c.send({0x00, 0x27});
    ASSERT_TRUE(rx.waitFor(1));
    QTest::qWait(50);
    ASSERT_EQ(rx.reports().size(), 1u);
    EXPECT_EQ(rx.reports()[0][1], 0x27);
    EXPECT_EQ(rx.reports()[0].size(), 65u);  // padded

    devs[0]->setDataEvent({});
    c.send({0x00, 0x11});
    QTest::qWait(100);
    EXPECT_EQ(rx.reports().size(), 1u);
}

TEST(SimulatedController, SendFromAnotherThreadKeepsOrder) {
    SimulatedController c(nullptr, 1);
    auto dev = std::move(CheckOut(c, {0})[0]);
    Receiver rx;
    rx.bind(*dev);
    constexpr int kCount = 300;
    std::thread sender([&] {
        for (int i = 0; i < kCount; ++i) c.send({0x00, 0x23, uint8_t(i), uint8_t(i >> 8)});
    });
    const bool all = rx.waitFor(kCount);
    sender.join();
    ASSERT_TRUE(all);
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(rx.reports()[i][2] | rx.reports()[i][3] << 8, i) << "report " << i;
}

TEST(SimulatedController, RebootLeavesAndComesBack) {
    SimulatedController c(nullptr, 1);
    QSignalSpy changes(&c, &HidController::deviceChange);
    ASSERT_TRUE(changes.wait(kWaitMs));  // the start-up change
    changes.clear();
    auto dev = std::move(CheckOut(c, {0})[0]);
    Receiver rx;
    rx.bind(*dev);
    EXPECT_EQ(Write(*dev, RebootTemplate()), 65);
    EXPECT_TRUE(c.plugged());  // it leaves only after the write has returned
    ASSERT_TRUE(changes.wait(kWaitMs));
    EXPECT_FALSE(c.plugged());
    EXPECT_TRUE(List(c).empty());
    EXPECT_EQ(Write(*dev, ReadDeviceIdTemplate()), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.count() == 2; }, kWaitMs));
    EXPECT_TRUE(c.plugged());

    // The object from before the reboot stays dead; a fresh check-out works.
    EXPECT_EQ(Write(*dev, ReadDeviceIdTemplate()), 0);
    c.send({0x00, 0x10});
    auto fresh = std::move(CheckOut(c, {0})[0]);
    ASSERT_TRUE(fresh);
    Receiver rx2;
    rx2.bind(*fresh);
    EXPECT_EQ(Write(*fresh, ReadDeviceIdTemplate()), 65);
    ASSERT_TRUE(rx2.waitFor(1));
    EXPECT_EQ(rx2.reports()[0][1], 0x22);
    EXPECT_TRUE(rx.reports().empty());
    dev.reset();  // releasing the dead object leaves the fresh one checked out
    EXPECT_FALSE(CheckOut(c, {0})[0]);
}

TEST(SimulatedController, ReadOnlyDeviceNeitherReadsNorWrites) {
    SimulatedController c(nullptr, 0);
    c.addDevice({kBoardVendorId, kBoardProductId}, {65, 65}, false);
    auto dev = std::move(CheckOut(c, {0})[0]);
    ASSERT_TRUE(dev);
    EXPECT_FALSE(dev->hasReadWriteAccess());
    Receiver rx;
    rx.bind(*dev);
    EXPECT_EQ(Write(*dev, ReadDeviceIdTemplate()), 0);
    c.send({0x00, 0x10});
    QTest::qWait(100);
    EXPECT_TRUE(rx.reports().empty());
    EXPECT_TRUE(c.traffic(0).empty());
}

}  // namespace
}  // namespace padex::device
