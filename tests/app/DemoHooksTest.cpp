// The demo build's control stream: its line cutting, the commands it carries out on the
// simulated board and the one for the window.
#include "app/DemoHooks.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <thread>

#include "app/Unit1.h"
#include "app/Unit2.h"
#include "device/SimulatedController.h"
#include "platform/fake/FakeDesktop.h"
#include "tests/app/FindControl.h"
#include "tests/support/SpinUntil.h"

using namespace padex;
using namespace padex::app;
using device::SimulatedController;

namespace {

using Lines = std::vector<std::string>;

Lines Feed(ControlLines& cut, const std::vector<std::string>& chunks) {
    Lines out;
    for (const std::string& c : chunks) cut.feed(c, [&](std::string l) { out.push_back(l); });
    return out;
}

TEST(ControlLines, CutsAtLineFeedsWhereverTheChunksEnd) {
    struct Case {
        std::vector<std::string> chunks;
        Lines lines;
        size_t pending;
    } cases[] = {
        {{"press 3\n"}, {"press 3"}, 0},
        {{"pr", "ess 3\r", "\nplug\n"}, {"press 3", "plug"}, 0},
        {{"a\n\nb\nunfinished"}, {"a", "", "b"}, 10},
        {{"\r\n", "x"}, {""}, 1},
    };
    for (const Case& c : cases) {
        ControlLines cut;
        EXPECT_EQ(Feed(cut, c.chunks), c.lines) << c.chunks[0];
        EXPECT_EQ(cut.pending(), c.pending) << c.chunks[0];
        EXPECT_EQ(cut.dropped(), 0u);
    }
}

// A 64 MB line arriving 4 KB at a time: never more than one line's bound held, the line
// dropped whole, and the lines around it kept.
TEST(ControlLines, FloodOfOneLineIsDroppedAndBounded) {
    ControlLines cut;
    Lines lines;
    const auto keep = [&](std::string l) { lines.push_back(std::move(l)); };
    cut.feed("unplug\nreply 00", keep);
    const std::string chunk(4096, 'f');
    size_t most = 0;
    for (int i = 0; i < 64 * 256; ++i) {
        cut.feed(chunk, keep);
        most = std::max(most, cut.pending());
    }
    cut.feed("ff\nplug\n", keep);
    EXPECT_LE(most, ControlLines::kMaxLine);
    EXPECT_EQ(cut.dropped(), 1u);
    EXPECT_EQ(lines, (Lines{"unplug", "plug"}));

    // A line of exactly the bound still counts.
    cut.feed(std::string(ControlLines::kMaxLine, 'x') + "\n", keep);
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_EQ(cut.dropped(), 1u);
}

TEST(DemoControl, PressTakesOnlyPinsAReportCanName) {
    SimulatedController board(nullptr, 1);
    struct Case {
        const char* line;
        bool refused;
    } cases[] = {
        {"press 3", false},
        {"press 0", false},
        {"press 255", false},
        {"press 2147483647", true},
        {"press 256", true},
        {"press -1", true},
        {"press 99999999999999999999", true},
        {"press 3x", true},
        {"press", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DemoHooks::Execute(board, c.line).empty(), !c.refused) << c.line;
    EXPECT_FALSE(board.press(2147483647));
    EXPECT_FALSE(board.press(-2147483647 - 1));
    EXPECT_TRUE(DemoHooks::Execute(board, "unknown words").empty());  // ignored, as before
}

// A writer faster than the window: the reader stops taking lines while the window has a
// full queue of them, and every line is carried out once it catches up.
TEST(DemoControl, QueueForTheWindowIsBounded) {
    QTemporaryDir dir;
    const QByteArray control = dir.filePath("control").toLocal8Bit();
    constexpr int kLines = 4000;  // each one a device-set change
    std::string text;
    for (int i = 0; i < kLines; ++i) text += i % 2 ? "plug\n" : "unplug\n";
#ifdef _WIN32
    // No FIFO on Windows: a file followed as it grows, holding every line from the start.
    {
        QFile file(QString::fromLocal8Bit(control));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text.data(), qint64(text.size())), qint64(text.size()));
    }
#else
    ASSERT_EQ(::mkfifo(control.constData(), 0600), 0);
#endif
    qputenv("PADEX_DEMO_CONTROL", control);
    SimulatedController board(nullptr, 1);
    QSignalSpy changes(&board, &device::HidController::deviceChange);
    DemoHooks hooks(board);
    qunsetenv("PADEX_DEMO_CONTROL");
#ifndef _WIN32
    const int writer = ::open(control.constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    std::thread w([&] {
        for (size_t at = 0; at < text.size();) {
            const ssize_t n = ::write(writer, text.data() + at, text.size() - at);
            if (n <= 0) return;
            at += size_t(n);
        }
    });
#endif
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the window is busy
    EXPECT_EQ(hooks.queuedLines(), DemoHooks::kMaxQueuedLines);
    EXPECT_TRUE(test::SpinUntil([&] { return changes.count() == kLines + 1; }));  // + start-up
#ifndef _WIN32
    w.join();
    ::close(writer);
#endif
    EXPECT_EQ(hooks.queuedLines(), 0);
}

#ifndef _WIN32
// The board's reports go from the control reader to the board directly, but never ahead of a
// line still waiting for the GUI thread: a reply after "unplug" finds the board gone.
TEST(DemoControl, ABoardsReportNeverOvertakesALineForTheWindow) {
    QTemporaryDir dir;
    const QByteArray control = dir.filePath("control").toLocal8Bit();
    ASSERT_EQ(::mkfifo(control.constData(), 0600), 0);
    SimulatedController board(nullptr, 1);
    std::vector<uint8_t> codes;
    std::unique_ptr<device::HidDevice> dev;
    board.enumerate([&](device::HidDevice&, int idx) {
        dev = board.checkOutByIndex(idx);
        return false;
    });
    ASSERT_NE(dev, nullptr);
    dev->setDataEvent([&](device::HidDevice&, uint8_t, const uint8_t* data, uint16_t) {
        codes.push_back(data[0]);
    });
    qputenv("PADEX_DEMO_CONTROL", control);
    DemoHooks hooks(board);
    qunsetenv("PADEX_DEMO_CONTROL");
    const int writer = ::open(control.constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const auto write = [&](const std::string& text) {
        ASSERT_EQ(::write(writer, text.data(), text.size()), ssize_t(text.size()));
    };
    write("reply 00 11\n");
    ASSERT_TRUE(test::SpinUntil([&] { return codes.size() == 1; }));
    write("unplug\nreply 00 10\n");
    ASSERT_TRUE(test::SpinUntil([&] { return !board.plugged(); }));
    QTest::qWait(200);
    EXPECT_EQ(codes, (std::vector<uint8_t>{0x11}));
    ::close(writer);
}
#endif

// "pick" gets past the real message box to the picker, says when the picker is up and, once
// a click closed it, what edtpara holds.
TEST(DemoControl, PickOpensThePickerPastItsMessage) {
    QTemporaryDir dir;
    platform::FakeDesktop desktop;
    Form1Services s;
    s.exeDir = dir.path() + "/";
    s.desktop = &desktop;
    TForm1 form(s);
    form.show();
    int ticksUp = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* picker = qobject_cast<TForm2*>(QApplication::activeModalWidget());
        // Clicked a while after its watcher has taken it as up.
        if (picker && picker->isVisible() && ++ticksUp == DemoHooks::kPickerSteadyMs / 10 + 50)
            QTest::mouseClick(Find<padex::app::TImage>(*picker, "Image1"), Qt::LeftButton, {},
                              QPoint(321, 123));
    });
    poll.start();
    testing::internal::CaptureStderr();
    const bool taken = DemoHooks::ExecuteOnWindow(form, "pick");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(taken);
    EXPECT_EQ(Find<QLineEdit>(form, "edtpara")->text(), "321,123");
    const size_t up = said.find("demo: picker up\n");
    EXPECT_NE(up, std::string::npos) << said;
    EXPECT_NE(said.find("demo: edtpara 321,123\n", up), std::string::npos) << said;
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(DemoHooks::ExecuteOnWindow(form, "unplug"));
}

}  // namespace
