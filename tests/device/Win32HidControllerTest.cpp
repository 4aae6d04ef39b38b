// The Windows controller: against whatever the system has (under wine no board at all), and
// with its scan standing in for boards that are not there, driven by device notices sent to
// its own window; the board's I/O through the real overlapped link on a named pipe, which
// plays the board.
#include "device/win32/Win32HidController.h"

// clang-format off
#include <windows.h>
#include <dbt.h>
// clang-format on
#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "device/Protocol.h"
#include "device/win32/Win32BoardLink.h"

namespace padex::device {
namespace {

using namespace std::chrono_literals;
constexpr int kWaitMs = 5000;
// Long enough for any notice to have made its scan and that scan its change.
constexpr int kQuietMs = 4 * Win32HidController::kCoalesceMs;

TEST(Win32HidController, FirstChangeAfterStartThenAConsistentList) {
    Win32HidController c;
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

const std::string kBoardPath =
    "\\\\?\\HID#VID_5131&PID_2019&MI_01#8&2f3a1b&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

// Sends the controller's window a notice as the system would.
void Notice(Win32HidController& c, WPARAM event, const std::string& path) {
    const std::wstring name(path.begin(), path.end());
    std::vector<unsigned char> bytes(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) +
                                     name.size() * sizeof(wchar_t));
    auto* b = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(bytes.data());
    b->dbcc_size = DWORD(bytes.size());
    b->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    std::memcpy(b->dbcc_name, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    SendMessageW(reinterpret_cast<HWND>(c.noticeWindow()), WM_DEVICECHANGE, event,
                 reinterpret_cast<LPARAM>(bytes.data()));
}

// The boards the scan finds, and where it ran; a link that counts its closes.
struct FakeBoards {
    std::mutex mutex;
    std::vector<HidapiEntry> entries;
    std::thread::id scannedOn;
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};

    Win32HidController::System system() {
        struct Link : HidapiLink {
            FakeBoards* boards;
            explicit Link(FakeBoards* b) : boards(b) { ++boards->opens; }
            ~Link() override { ++boards->closes; }
            int write(const uint8_t*, size_t length) override { return int(length); }
            ReaderThread::ReadFn openReader() override { return {}; }
        };
        return {[this] {
                    std::lock_guard lock(mutex);
                    scannedOn = std::this_thread::get_id();
                    return Win32HidController::Scan{entries, {}};
                },
                [this](const HidapiEntry&) { return std::make_unique<Link>(this); }};
    }
    void set(std::vector<HidapiEntry> now) {
        std::lock_guard lock(mutex);
        entries = std::move(now);
    }
};

HidapiEntry Board(const std::string& path) {
    HidapiEntry e;
    e.path = path;
    e.attributes = {kBoardVendorId, kBoardProductId};
    e.caps = {65, 65};
    e.readWrite = true;
    return e;
}

int Listed(Win32HidController& c) {
    int n = 0;
    c.enumerate([&](HidDevice&, int) { return ++n, true; });
    return n;
}

TEST(Win32HidController, OnlyTheBoardsArrivalsAndRemovalsChangeTheList) {
    FakeBoards boards;
    boards.set({Board(kBoardPath)});
    Win32HidController c(boards.system());
    QSignalSpy changes(&c, &HidController::deviceChange);
    ASSERT_TRUE(changes.wait(kWaitMs));
    EXPECT_NE(boards.scannedOn, std::this_thread::get_id());  // never on the GUI thread
    ASSERT_EQ(Listed(c), 1);
    auto bound = c.checkOutByIndex(0);
    ASSERT_TRUE(bound);
    const int scans = c.scans();

    // Another device, and the device-node churn: no scan at all, the board stays open.
    Notice(c, DBT_DEVICEARRIVAL,
           "\\\\?\\HID#VID_046D&PID_C077#7&1a2b&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}");
    SendMessageW(reinterpret_cast<HWND>(c.noticeWindow()), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED,
                 0);
    QTest::qWait(kQuietMs);
    EXPECT_EQ(c.scans(), scans);
    // The board's keyboard collection arriving: a scan, which finds the board as it was.
    Notice(c, DBT_DEVICEARRIVAL,
           "\\\\?\\HID#VID_5131&PID_2019&MI_00#8&2f3a1b&0&0000#{4d1e55b2-f16f-11cf-88cb-"
           "001111000030}");
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.scans() == scans + 1; }, kWaitMs));
    QTest::qWait(kQuietMs);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(boards.closes, 0);

    // The board leaves (in the system's lower case), and comes back.
    boards.set({});
    std::string lower = kBoardPath;
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    Notice(c, DBT_DEVICEREMOVECOMPLETE, lower);
    ASSERT_TRUE(changes.wait(kWaitMs));
    EXPECT_EQ(Listed(c), 0);
    bound.reset();
    boards.set({Board(kBoardPath)});
    Notice(c, DBT_DEVICEARRIVAL, kBoardPath);
    ASSERT_TRUE(changes.wait(kWaitMs));
    ASSERT_EQ(Listed(c), 1);
    bound = c.checkOutByIndex(0);
    ASSERT_TRUE(bound);

    // Unplugged and plugged in again within one burst: the list reads the same, but the
    // handle is of the board that left, so the change is told.
    Notice(c, DBT_DEVICEREMOVECOMPLETE, kBoardPath);
    Notice(c, DBT_DEVICEARRIVAL, kBoardPath);
    ASSERT_TRUE(changes.wait(kWaitMs));
    EXPECT_EQ(changes.count(), 4);
    EXPECT_EQ(boards.opens, 2);
}

// A named pipe standing in for the board's interface: what the link writes, the board reads
// on its end; what the board sends, the link reads. inbound: how much of the link's writes
// the pipe holds before a write waits for the board to read.
struct PipeBoard {
    std::string path;
    HANDLE server = INVALID_HANDLE_VALUE;
    explicit PipeBoard(DWORD inbound) {
        static int count = 0;
        path = "\\\\.\\pipe\\padex-board-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(++count);
        const std::wstring wide(path.begin(), path.end());
        server = CreateNamedPipeW(wide.c_str(), PIPE_ACCESS_DUPLEX,
                                  PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096,
                                  inbound, 0, nullptr);
    }
    ~PipeBoard() { CloseHandle(server); }
    void send(const std::vector<uint8_t>& report) {
        DWORD n = 0;
        ASSERT_TRUE(WriteFile(server, report.data(), DWORD(report.size()), &n, nullptr));
    }
    std::vector<uint8_t> receive() {
        std::vector<uint8_t> buf(4096);
        DWORD n = 0;
        if (!ReadFile(server, buf.data(), DWORD(buf.size()), &n, nullptr)) return {};
        buf.resize(n);
        return buf;
    }
};

TEST(Win32BoardLink, ReadsWritesAStalledWriteAndACloseWhileReading) {
    PipeBoard pipe(1);
    HidapiEntry entry = Board(pipe.path);
    FakeBoards boards;
    Win32HidController::System system = boards.system();
    system.scan = [entry] { return Win32HidController::Scan{{entry}, {}}; };
    system.open = OpenWin32Board;
    Win32HidController c(system);
    QSignalSpy changes(&c, &HidController::deviceChange);
    ASSERT_TRUE(changes.wait(kWaitMs));
    auto dev = c.checkOutByIndex(0);
    ASSERT_TRUE(dev);
    std::atomic<int> replies{0};
    std::atomic<uint8_t> firstByte{0};
    dev->setDataEvent([&](HidDevice&, uint8_t id, const uint8_t* data, uint16_t size) {
        if (id == 0 && size == 64) firstByte = data[0];
        ++replies;
    });

    // A reply comes with its report ID first; the reader hands it on as it is.
    std::vector<uint8_t> reply(65, 0);
    reply[1] = 0x10;
    pipe.send(reply);
    ASSERT_TRUE(QTest::qWaitFor([&] { return replies == 1; }, kWaitMs));
    EXPECT_EQ(firstByte, 0x10);

    // The board takes no report: the write gives up after its time-out, reports nothing
    // written, and the next one, once the board reads again, goes out whole and alone.
    std::atomic<int> stalled{-1};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(dev->postWrite(std::vector<uint8_t>(65, 0x25), [&](int n) { stalled = n; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stalled >= 0; }, kWaitMs));
    EXPECT_EQ(stalled, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kWriteTimeoutMs));
    std::vector<uint8_t> command(3, 0);  // padded to the board's 65 bytes by the link
    command[1] = 0x22;
    std::atomic<int> written{-1};
    std::thread reader([&] {
        const std::vector<uint8_t> got = pipe.receive();
        EXPECT_EQ(got.size(), 65u);
        EXPECT_EQ(got.size() > 1 ? got[1] : 0, 0x22);
    });
    ASSERT_TRUE(dev->postWrite(command, [&](int n) { written = n; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return written >= 0; }, kWaitMs));
    reader.join();
    EXPECT_EQ(written, 65);

    // Released while its reader waits for a report: the release does not wait for one.
    const auto closing = std::chrono::steady_clock::now();
    dev.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 1s);
    EXPECT_EQ(replies, 1);
}

}  // namespace
}  // namespace padex::device
