// The hidapi controller, against whatever this machine has (often no HID device at all) and
// with its system seam standing in for hidraw nodes that do not exist here.
#include "device/HidapiController.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>

#include "device/Protocol.h"

namespace padex::device {
namespace {

constexpr int kWaitMs = 5000;
const HidAttributes kBoard{kBoardVendorId, kBoardProductId};

TEST(HidapiController, FirstChangeAfterStartThenAConsistentList) {
    HidapiController c;
    QSignalSpy changes(&c, &HidController::deviceChange);
    EXPECT_EQ(changes.count(), 0);
    ASSERT_TRUE(changes.wait(kWaitMs));

    int visited = 0;
    c.enumerate([&](HidDevice& d, int idx) {
        EXPECT_EQ(idx, visited++);
        EXPECT_FALSE(d.name().empty());
        return true;
    });
    EXPECT_FALSE(c.checkOutByIndex(-1));
    EXPECT_FALSE(c.checkOutByIndex(visited));
}

// A made-up system: nodes with their access, all with the board's report lengths.
struct FakeSystem {
    std::vector<HidapiController::Node> nodes;
    std::map<std::string, int> access;         // path -> 1, 0, -1; missing: real check
    std::map<std::string, std::string> board;  // path -> physical device
    // path -> the device behind it now; missing: the path itself, always there.
    std::map<std::string, std::string> instance;
    bool udev = true;

    HidapiController::System system() {
        HidapiController::System s;
        s.nodes = [this] { return nodes; };
        s.access = [this](const std::string& p) {
            const auto it = access.find(p);
            return it != access.end() ? it->second : -1;
        };
        s.lengths = [](const std::string&) { return ReportLengths{65, 65, 0, false}; };
        s.deviceOf = [this](const std::string& p) { return board.count(p) ? board[p] : p; };
        s.instanceOf = [this](const std::string& p) { return instance.count(p) ? instance[p] : p; };
        s.udevRuns = [this] { return udev; };
        return s;
    }
};

std::vector<std::pair<std::string, bool>> Listed(HidController& c) {
    std::vector<std::pair<std::string, bool>> out;
    c.enumerate([&](HidDevice& d, int) {
        out.emplace_back(d.name(), d.hasReadWriteAccess());
        return true;
    });
    return out;
}

// What a controller writes to its log while this lives.
class Said final : public padex::ActivityLogSink {
public:
    explicit Said(HidController& controller) : controller_(controller) { controller_.setLog(this); }
    ~Said() { controller_.setLog(nullptr); }
    void log(const QString& line) override { lines_ << line; }
    qsizetype count() const { return lines_.size(); }
    void clear() { lines_.clear(); }
    const QStringList& lines() const { return lines_; }

private:
    HidController& controller_;
    QStringList lines_;
};

QStringList Texts(const Said& said) { return said.lines(); }

TEST(HidapiController, ListsWhatThePermissionsAllow) {
    FakeSystem f;
    f.nodes = {{"/dev/hidraw1", kBoard}, {"/dev/hidraw2", kBoard}, {"/dev/hidraw3", {1, 2}}};
    f.access = {{"/dev/hidraw1", 1}, {"/dev/hidraw2", 0}, {"/dev/hidraw3", -1}};
    HidapiController c(f.system());
    EXPECT_EQ(Listed(c), (std::vector<std::pair<std::string, bool>>{{"/dev/hidraw1", true},
                                                                    {"/dev/hidraw2", false}}));
}

// The access check reads permissions only: the node is never opened by a refresh.
TEST(HidapiController, RefreshOpensNoNode) {
    QTemporaryDir dir;
    const QString node = dir.filePath("hidraw0");
    QFile(node).open(QIODevice::WriteOnly);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, node.toLocal8Bit().constData(), IN_OPEN), 0);

    FakeSystem f;
    f.nodes = {{node.toStdString(), kBoard}};
    HidapiController::System s = f.system();
    s.access = {};  // the real check
    HidapiController c(s);
    const auto listed = Listed(c);
    char events[256];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the node was opened";
    ::close(watch);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].second, ::access(node.toLocal8Bit().constData(), R_OK | W_OK) == 0);
}

TEST(HidapiController, BoardThatCannotBeOpenedIsNamedOnceUntilItsStateChanges) {
    FakeSystem f;
    // Board A has three interfaces, board B one; a mouse that may not be opened is no concern.
    f.nodes = {{"/dev/hidraw1", kBoard},
               {"/dev/hidraw2", kBoard},
               {"/dev/hidraw3", kBoard},
               {"/dev/hidraw4", kBoard},
               {"/dev/hidraw5", {0x046D, 0xC077}}};
    for (const char* p : {"/dev/hidraw1", "/dev/hidraw2", "/dev/hidraw3"}) f.board[p] = "usb-A";
    for (const auto& n : f.nodes) f.access[n.path] = -1;
    HidapiController c(f.system());
    Said problems(c);

    for (int refresh = 0; refresh < 3; ++refresh) EXPECT_TRUE(Listed(c).empty());
    const QStringList lines = Texts(problems);
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains("/dev/hidraw1, /dev/hidraw2, /dev/hidraw3"));
    EXPECT_TRUE(lines[1].contains("/dev/hidraw4"));
    EXPECT_FALSE(lines.join(' ').contains("hidraw5"));
    EXPECT_EQ(c.inaccessibleBoards(), 2);

    // A gets its access (the rule is installed), B is unplugged: nothing to say.
    problems.clear();
    for (const char* p : {"/dev/hidraw1", "/dev/hidraw2", "/dev/hidraw3"}) f.access[p] = 1;
    f.nodes.erase(f.nodes.begin() + 3);
    EXPECT_EQ(Listed(c).size(), 3u);
    EXPECT_EQ(problems.count(), 0);
    EXPECT_EQ(c.inaccessibleBoards(), 0);
    // Both lose it again: named again, once.
    f.nodes.push_back({"/dev/hidraw4", kBoard});
    for (const char* p : {"/dev/hidraw1", "/dev/hidraw2", "/dev/hidraw3"}) f.access[p] = -1;
    Listed(c);
    Listed(c);
    EXPECT_EQ(problems.count(), 2);
}

TEST(HidapiController, WithoutUdevDaemonWatchesKernelEventsAndSaysSo) {
    for (bool udev : {true, false}) {
        FakeSystem f;
        f.udev = udev;
        HidapiController c(f.system());
        Said problems(c);
        QSignalSpy changes(&c, &HidController::deviceChange);
        ASSERT_TRUE(changes.wait(kWaitMs));
        // Said before the first refresh, once the window listens.
        EXPECT_EQ(problems.count(), udev ? 0 : 1) << udev;
        if (!udev) {
            EXPECT_TRUE(Texts(problems)[0].contains("udev"));
        }
    }
}

TEST(HidapiController, OpenThatFailsIsNamedOnce) {
    FakeSystem f;
    f.nodes = {{"/nonexistent/hidraw9", kBoard}};
    f.access = {{"/nonexistent/hidraw9", 1}};
    HidapiController c(f.system());
    Said problems(c);
    for (int refresh = 0; refresh < 2; ++refresh) {
        Listed(c);
        EXPECT_FALSE(c.checkOutByIndex(0));
    }
    ASSERT_EQ(problems.count(), 1);
    EXPECT_TRUE(Texts(problems)[0].contains("/nonexistent/hidraw9"));
}

// A node that opens; its reader gets the scripted results: a report (a positive count),
// nothing yet (0), a failure (-1). An empty script: the reader's own open fails.
struct FakeLink : HidapiController::Link {
    std::shared_ptr<std::vector<int>> script;
    explicit FakeLink(std::shared_ptr<std::vector<int>> s) : script(std::move(s)) {}
    int write(const uint8_t*, size_t length) override { return int(length); }
    ReaderThread::ReadFn openReader() override {
        if (script->empty()) return {};
        return [script = script, at = size_t(0)](std::vector<uint8_t>& buf) mutable {
            const int n = at < script->size() ? (*script)[at++] : 0;
            if (n > 0) buf.assign(size_t(n), 0x23);
            return n;
        };
    }
};

// The reader's own open failing, and a read error ending it: the window hears of both,
// and the next check-out (the next device change) reads again.
TEST(HidapiController, ReaderThatCannotReadSaysSoAndTheNextBindReadsAgain) {
    FakeSystem f;
    f.nodes = {{"/dev/hidraw1", kBoard}, {"/dev/hidraw2", kBoard}};
    f.access = {{"/dev/hidraw1", 1}, {"/dev/hidraw2", 1}};
    std::map<std::string, std::shared_ptr<std::vector<int>>> scripts{
        {"/dev/hidraw1", std::make_shared<std::vector<int>>()},
        {"/dev/hidraw2", std::make_shared<std::vector<int>>(std::vector<int>{65, -1})}};
    HidapiController::System s = f.system();
    s.open = [&](const HidapiController::Entry& e) {
        return std::make_unique<FakeLink>(scripts.at(e.path));
    };
    HidapiController c(s);
    Said problems(c);
    int reports = 0;
    const HidDataEvent count = [&](HidDevice&, uint8_t, const uint8_t*, uint16_t) { ++reports; };

    Listed(c);
    auto unreadable = c.checkOutByIndex(0);
    auto failing = c.checkOutByIndex(1);
    ASSERT_TRUE(unreadable && failing);
    unreadable->setDataEvent(count);
    failing->setDataEvent(count);
    ASSERT_TRUE(QTest::qWaitFor([&] { return problems.count() == 2; }, kWaitMs));
    EXPECT_EQ(reports, 1);
    const QStringList lines = Texts(problems);
    EXPECT_TRUE(lines[0].contains("/dev/hidraw1")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("/dev/hidraw2")) << lines[1].toStdString();
    EXPECT_NE(lines[0], QString(lines[1]).replace("hidraw2", "hidraw1"));  // what went wrong

    // A device change: released, checked out and bound afresh, the board reads again.
    failing.reset();
    *scripts["/dev/hidraw2"] = {65, 65};
    Listed(c);
    failing = c.checkOutByIndex(1);
    ASSERT_TRUE(failing);
    failing->setDataEvent(count);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reports == 3; }, kWaitMs));
    EXPECT_EQ(problems.count(), 2);
}

// A read that fails as the board leaves is its unplug: no line. The board is asked for a
// moment after the failure, since the read fails before the system has let the device go.
// One still there, or a node now leading to another plug-in, decides it.
TEST(HidapiController, ReadErrorIsSaidOnlyForABoardStillThere) {
    struct Case {
        const char* what;
        std::string instanceAfter;  // the node's device once the read has failed
        int lines;
    };
    const Case cases[] = {
        {"unplugged", "", 0},
        {"plugged in again into the same node", "/sys/hid.0002", 0},
        {"still attached", "/sys/hid.0001", 1},
    };
    for (const Case& k : cases) {
        FakeSystem f;
        f.nodes = {{"/dev/hidraw3", kBoard}};
        f.access = {{"/dev/hidraw3", 1}};
        f.instance = {{"/dev/hidraw3", "/sys/hid.0001"}};
        auto script = std::make_shared<std::vector<int>>();
        HidapiController::System s = f.system();
        s.open = [&](const HidapiController::Entry&) { return std::make_unique<FakeLink>(script); };
        HidapiController c(s);
        Said problems(c);
        Listed(c);
        auto board = c.checkOutByIndex(0);
        ASSERT_TRUE(board) << k.what;
        // The board leaves (or not) as its read fails.
        f.instance["/dev/hidraw3"] = k.instanceAfter;
        *script = {-1};
        board->setDataEvent([](HidDevice&, uint8_t, const uint8_t*, uint16_t) {});
        QTest::qWait(kLeavingMs + 300);
        ASSERT_EQ(problems.count(), k.lines) << k.what;
        if (k.lines) {
            EXPECT_TRUE(Texts(problems)[0].contains("/dev/hidraw3")) << k.what;
        }
    }
}

}  // namespace
}  // namespace padex::device
