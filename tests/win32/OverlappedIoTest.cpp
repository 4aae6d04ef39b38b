// The board's overlapped I/O against a message-mode named pipe, which like a HID interface
// hands over one report per read, keeps a read pending until a report comes and holds a
// write that its peer does not take.
#include "device/win32/OverlappedIo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace padex::device {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Far beyond any scheduling delay: a call that "returns at once" must beat it by far. A read
// that should be ended from outside waits kLongMs, so that one left waiting fails the test.
constexpr auto kPrompt = 3s;
constexpr DWORD kLongMs = 10000;

// A pipe whose client end is the file under test; the test plays the board on the server
// end. inbound is what the server holds of the client's writes before a write has to wait.
struct Board {
    HANDLE server = INVALID_HANDLE_VALUE;
    std::shared_ptr<OverlappedFile> file;

    explicit Board(DWORD inbound = 4096) {
        static int count = 0;
        const std::wstring name = L"\\\\.\\pipe\\padex-io-test-" +
                                  std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(++count);
        server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                                  PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096,
                                  inbound, 0, nullptr);
        const HANDLE client = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (client != INVALID_HANDLE_VALUE) file = std::make_shared<OverlappedFile>(client);
    }
    ~Board() { CloseHandle(server); }

    void send(const Bytes& report) {
        DWORD n = 0;
        ASSERT_TRUE(WriteFile(server, report.data(), DWORD(report.size()), &n, nullptr));
    }
    Bytes receive() {
        Bytes buf(4096);
        DWORD n = 0;
        if (!ReadFile(server, buf.data(), DWORD(buf.size()), &n, nullptr)) return {};
        buf.resize(n);
        return buf;
    }
};

template <class F>
auto Timed(F f, std::chrono::steady_clock::duration& took) {
    const auto start = std::chrono::steady_clock::now();
    auto result = f();
    took = std::chrono::steady_clock::now() - start;
    return result;
}

TEST(OverlappedIo, ReportsComeOneByOneAndAReadOutlastingItsCallIsNotLost) {
    Board board;
    ASSERT_TRUE(board.file);
    OverlappedReader reader(board.file, 65);
    Bytes got;
    EXPECT_EQ(reader.read(got, 20), 0);  // nothing yet: the read stays with the system
    board.send({0, 0x22, 0x01});
    board.send({0, 0x10});
    EXPECT_EQ(reader.read(got, 2000), 3);
    EXPECT_EQ(got, (Bytes{0, 0x22, 0x01}));
    EXPECT_EQ(reader.read(got, 2000), 2);
    EXPECT_EQ(got, (Bytes{0, 0x10}));
}

// The reads below are made on the test's own thread, which lives on: the system would cancel
// the pending read of a thread that ends by itself, hiding a read left behind.
TEST(OverlappedIo, WakeEndsAWaitingReadAtOnceAndLeavesNoReadBehind) {
    Board board;
    ASSERT_TRUE(board.file);
    {
        OverlappedReader reader(board.file, 65);
        std::thread waker([&] {
            std::this_thread::sleep_for(100ms);
            reader.wake();
        });
        Bytes got;
        std::chrono::steady_clock::duration took{};
        EXPECT_EQ(Timed([&] { return reader.read(got, kLongMs); }, took), 0);
        waker.join();
        EXPECT_LT(took, kPrompt);
    }
    // The woken read was cancelled, not left to swallow the next report.
    board.send({0, 0x42});
    OverlappedReader next(board.file, 65);
    Bytes got;
    EXPECT_EQ(next.read(got, 2000), 2);
    EXPECT_EQ(got, (Bytes{0, 0x42}));
}

TEST(OverlappedIo, CloseFromAnotherThreadEndsAPendingReadAtOnceAndFailsWhatFollows) {
    Board board;
    ASSERT_TRUE(board.file);
    OverlappedReader reader(board.file, 65);
    OverlappedWriter writer(board.file);
    std::thread closer([&] {
        std::this_thread::sleep_for(100ms);
        board.file->close();
    });
    Bytes got;
    std::chrono::steady_clock::duration took{};
    EXPECT_EQ(Timed([&] { return reader.read(got, kLongMs); }, took), -1);
    closer.join();
    EXPECT_LT(took, kPrompt);
    EXPECT_EQ(reader.read(got, kLongMs), -1);
    const Bytes report(65, 0x25);
    EXPECT_EQ(writer.write(report.data(), report.size(), kLongMs), -1);
}

TEST(OverlappedIo, AWriteThatTimesOutIsCancelledAndTheNextOneGoesOutWhole) {
    Board board(1);  // holds next to nothing: a write waits until the board reads
    ASSERT_TRUE(board.file);
    OverlappedWriter writer(board.file);
    const Bytes stalled(65, 0x11);
    std::chrono::steady_clock::duration took{};
    EXPECT_EQ(Timed([&] { return writer.write(stalled.data(), stalled.size(), 100); }, took), -1);
    EXPECT_EQ(writer.error(), DWORD(ERROR_TIMEOUT));
    EXPECT_LT(took, kPrompt);

    // The board reads again: the cancelled write never reaches it, the next one goes out
    // and arrives as it was sent.
    auto received = std::async(std::launch::async, [&] { return board.receive(); });
    Bytes next(65, 0x26);
    next[1] = 0x01;
    EXPECT_EQ(writer.write(next.data(), next.size(), 2000), 65);
    ASSERT_EQ(received.wait_for(kPrompt), std::future_status::ready);
    EXPECT_EQ(received.get(), next);
}

}  // namespace
}  // namespace padex::device
