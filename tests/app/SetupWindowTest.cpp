// A board's setup in the window: the record written when the board confirms, the command
// line's --set sending what the assign button sends, the setup menu applying a file, and a
// second process's command run by the window on the board it holds.
#include <gtest/gtest.h>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <future>

#include "../support/Files.h"
#include "app/ActivityLog.h"
#include "app/Unit1.h"
#include "base/Language.h"
#include "device/SimulatedController.h"
#include "platform/SetupChannel.h"
#include "setup/SetupCommand.h"
#include "setup/SetupFile.h"
#include "setup/SetupRecord.h"
#include "tests/app/FindControl.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace padex;
using namespace padex::app;
using namespace padex::platform;

namespace {

// Key under which the record file keeps the first simulated board's pins. A further simulated
// board has the next ID, so its pins would not turn up under this key.
const std::string kBoard = setup::BoardKeyForId(device::SimulatedController::kDeviceId);

// A TForm1 wired to simulated boards, with its record file in a folder of its own. The form is
// declared last and so destroyed first, while the board it points to and the folder still exist.
// The file dialog callback captures this, so a Window has to stay where it was built.
struct Window {
    QTemporaryDir dir;
    device::SimulatedController board;
    QString dialogAnswer;
    std::unique_ptr<TForm1> form;

    explicit Window(int boards = 1) : board(nullptr, boards) {
        Form1Services s;
        s.hid = &board;
        s.exeDir = dir.path() + "/";
        s.setupRecordFile = record();
        // Boxes are swallowed: a real one could wait for a click that nobody gives.
        s.messageBox = [](const QString&, const QString&) {};
        // The answer is read at each call, so a test can set another path between two menu
        // commands. Opening and saving get the same one.
        s.fileDialog = [this](bool) { return dialogAnswer; };
        form = std::make_unique<TForm1>(s);
        // The list fills only while the event loop turns. EXPECT is used because ASSERT returns
        // from the function, which a constructor does not allow; after a failure the set-up goes
        // on.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Find<TListBox>(*form, "DevListBox")->count() > 0; }, 10000));
        // The board's ID read once, as the window's button does: the record names it by it.
        Find<QPushButton>(*form, "btnReadDEVID")->click();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !Find<QLineEdit>(*form, "edtDevid")->text().isEmpty(); }, 5000));
    }
    QString record() const { return dir.filePath("record.json"); }
    // Reads the file anew on each call, so tests see what was really written and not what the
    // window holds in memory.
    std::vector<setup::PinSetup> kept() const { return setup::SetupRecord(record()).pins(kBoard); }
    // The newest frame sent to the board, or an empty vector if there was none; a caller has to
    // check the size before indexing.
    std::vector<uint8_t> lastSent() const {
        EXPECT_TRUE(board.waitForWrites());  // commands go out on the board's writer thread
        const auto all = board.traffic();
        return all.empty() ? std::vector<uint8_t>{} : all.back();
    }
    // Matches part of a line, since log lines begin with a time stamp.
    bool logHas(const QString& text) const {
        for (const QString& line : form->activityLog().lines())
            if (line.contains(text)) return true;
        return false;
    }
};

// Follows one assignment through its stages: the click sends it, the board's reply writes it to
// the record, and a reset of the board clears it again.
TEST(SetupRecordInWindow, AnAssignmentIsRecordedOnceTheBoardConfirmsIt) {
    Window w;
    // The list counts from 0, so index 4 is pin 5, as the description checked below shows.
    Find<QComboBox>(*w.form, "cbbPIN")->setCurrentIndex(4);
    Find<TPageControl>(*w.form, "PageControl1")->setCurrentIndex(0);
    Find<QCheckBox>(*w.form, "chkCtrl")->setChecked(true);
    Find<QLineEdit>(*w.form, "edtInput")->setText("s");
    Find<QPushButton>(*w.form, "Button1")->click();
    // Sent, but the board's 0x10 has not been taken yet: nothing recorded.
    EXPECT_TRUE(w.kept().empty());
    // The wait turns the event loop, and only then can the board's confirmation reach the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.kept().empty(); }, 5000));
    const std::vector<setup::PinSetup> kept = w.kept();
    ASSERT_EQ(kept.size(), 1u);
    // The description goes on with a part in square brackets; section() cuts it off before the
    // comparison.
    EXPECT_EQ(setup::DescribePin(kept[0]).section("  [", 0, 0), "5: key ctrl+s, falling");

    // With the selection emptied nothing goes out, and nothing more is recorded.
    Find<TListBox>(*w.form, "DevListBox")->item(0)->setSelected(false);
    // Another pin than before: a wrongly recorded assignment would add a second entry, while pin 5
    // again would leave the count at 1 and hide it.
    Find<QComboBox>(*w.form, "cbbPIN")->setCurrentIndex(6);
    Find<QPushButton>(*w.form, "Button1")->click();
    // Something that must not happen cannot be waited for, so the loop gets 300 ms in which a late
    // reply could still do its work.
    QTest::qWait(300);
    EXPECT_EQ(w.kept().size(), 1u);

    // The board's factory default forgets every pin; so does the record.
    w.board.send({0x00, 0x27});
    // The command went straight to the board, past the window's controls, so the record can empty
    // only through what comes back from the board.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.kept().empty(); }, 5000));
}

// The window's assign button and `--set` with the same choice send the same command.
TEST(SetupRecordInWindow, SetSendsWhatTheAssignButtonSends) {
    // One choice expressed twice: set holds the words that follow "--set 3", choose makes the same
    // choice on the window's controls.
    struct Case {
        QStringList set;
        std::function<void(TForm1&)> choose;  // the same on the window, pin 3 selected
    };
    // Key and hid cases select no page and rely on the one the window opens with; the others
    // switch to theirs: 1 media, 2 mouse, 3 string, 4 operation list.
    const Case cases[] = {
        {{"key", "ctrl+shift+1"},
         [](TForm1& f) {
             Find<QCheckBox>(f, "chkCtrl")->setChecked(true);
             Find<QCheckBox>(f, "chkShift")->setChecked(true);
             Find<QLineEdit>(f, "edtInput")->setText("1");
         }},
        {{"key", "insert"},
         [](TForm1& f) { Find<TRadioGroup>(f, "RadioGroup1")->setItemIndex(5); }},
        {{"key", "f5"}, [](TForm1& f) { Find<TRadioGroup>(f, "rgfn")->setItemIndex(5); }},
        {{"key", "win"}, [](TForm1& f) { Find<QCheckBox>(f, "chkWin")->setChecked(true); }},
        {{"hid", "00 00 05 00 00 00 00 00"},
         [](TForm1& f) { Find<QLineEdit>(f, "edtHID")->setText("00 00 05 00 00 00 00 00"); }},
        {{"media", "205"},
         [](TForm1& f) {
             Find<TPageControl>(f, "PageControl1")->setCurrentIndex(1);
             Find<QLineEdit>(f, "edtmmhid")->setText("205");
         }},
        {{"mouse", "right"},
         [](TForm1& f) {
             Find<TPageControl>(f, "PageControl1")->setCurrentIndex(2);
             Find<TRadioGroup>(f, "rgmouse")->setItemIndex(3);
         }},
        {{"mouse", "move", "left", "-10"},
         [](TForm1& f) {
             Find<TPageControl>(f, "PageControl1")->setCurrentIndex(2);
             Find<QRadioButton>(f, "rbleft")->setChecked(true);
             Find<QLineEdit>(f, "edtleft")->setText("-10");
         }},
        {{"mouse", "wheel", "down", "10"},
         [](TForm1& f) {
             Find<TPageControl>(f, "PageControl1")->setCurrentIndex(2);
             // No amount is entered here: the 10 in the words has to match what the window holds
             // from the start.
             Find<QRadioButton>(f, "rbdownwheel")->setChecked(true);
         }},
        {{"string", "12@ab +;"},
         [](TForm1& f) { Find<TPageControl>(f, "PageControl1")->setCurrentIndex(3); }},
        {{"string", "a\\x3D"},
         [](TForm1& f) {
             Find<TPageControl>(f, "PageControl1")->setCurrentIndex(3);
             // The text is five characters, a backslash among them, so both ways have to treat the
             // escape alike.
             Find<QLineEdit>(f, "edtStr")->setText("a\\x3D");
         }},
        {{"pc-operation", "list.txt"},
         [](TForm1& f) { Find<TPageControl>(f, "PageControl1")->setCurrentIndex(4); }},
        {{"key", "a", "--trigger", "rising"},
         [](TForm1& f) {
             Find<QComboBox>(f, "cbbIntype")->setCurrentIndex(2);
             Find<QLineEdit>(f, "edtInput")->setText("a");
         }},
    };
    for (const Case& c : cases) {
        // A new window for each case, so that no ticked box or typed text carries over into the
        // next command.
        Window w;
        // Only the pc-operation case names this file; it lies in the folder handed to the parser
        // below, where the relative name is looked up.
        test::WriteAll(w.dir.filePath("list.txt"), "x\r\n");
        // Index 2 is pin 3, the pin named in the parsed words.
        Find<QComboBox>(*w.form, "cbbPIN")->setCurrentIndex(2);
        c.choose(*w.form);
        Find<QPushButton>(*w.form, "Button1")->click();
        const std::vector<uint8_t> window = w.lastSent();
        ASSERT_EQ(window.size(), 65u) << c.set.join(' ').toStdString();

        const setup::ParsedRequest parsed =
            setup::ParseSetupRequest(QStringList{"--set", "3"} + c.set, w.dir.path());
        ASSERT_TRUE(parsed.request) << parsed.error.toStdString();
        const setup::PinCommand command = setup::BuildPinCommand(parsed.request->pin);
        ASSERT_TRUE(command.command) << c.set.join(' ').toStdString();
        // The sent frame has 65 bytes and starts with one that the built command lacks, so the
        // comparison begins at byte 1. A difference in length fails it too.
        EXPECT_EQ(std::vector<uint8_t>(window.begin() + 1, window.end()),
                  std::vector<uint8_t>(command.command->begin(), command.command->end()))
            << c.set.join(' ').toStdString();
    }
}

// Checks an apply from four sides: the log line, the frames on the board, the record and the
// operation file; then saves the record back to a setup file.
TEST(SetupRecordInWindow, TheMenuAppliesAFilePinByPinAndLogsWhichWereSet) {
    Window w;
    w.dialogAnswer = w.dir.filePath("three.json");
    test::WriteAll(w.dialogAnswer, R"({"format": "padex-setup", "version": 1, "pins": [
        {"pin": 1, "action": "key", "key": "a"}, {"pin": 2, "action": "media", "usage": 226},
        {"pin": 3, "action": "pc-operation", "lines": ["按下键盘 |a|1"]}]})");
    // Building the window already caused traffic, such as reading the ID. Only frames from this
    // index on belong to the apply.
    const size_t before = w.board.traffic().size();
    w.form->findChild<QAction*>("actSetupApply")->trigger();
    // The window logs in the current language, so the expected line is chosen the same way.
    const QString done = CurrentLanguage() == LanguageVariant::English
                             ? QStringLiteral("pins set 1, 2, 3; pins not set -")
                             : QString::fromUtf8("已设置引脚 1, 2, 3；未设置引脚 -");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.logHas(done); }, 10000));
    std::vector<int> pins;
    ASSERT_TRUE(w.board.waitForWrites());
    const auto traffic = w.board.traffic();
    // Byte 1 is the command and byte 2 the pin, counted from 1 here. Only 0x10 frames are
    // collected, so other traffic does not matter, but the order of the pins does.
    for (size_t i = before; i < traffic.size(); ++i)
        if (traffic[i][1] == 0x10) pins.push_back(traffic[i][2]);
    EXPECT_EQ(pins, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(w.kept().size(), 3u);
    EXPECT_TRUE(QFile::exists(w.dir.filePath("3.txt")));
    // Saved again from the record, once the apply has ended: the same three pins.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.form->SetupBusy(); }, 5000));
    w.dialogAnswer = w.dir.filePath("saved.json");
    w.form->findChild<QAction*>("actSetupSave")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(w.dialogAnswer); }, 5000));
    // Reading the saved file back shows that the record alone is enough to write a file with all
    // three pins.
    EXPECT_EQ(setup::ReadSetupFile(w.dialogAnswer).pins.size(), 3u);
}

// The whole path of a forwarded command: ForwardSetup writes to the socket, the server emits
// requested, the window runs it, and the reply carries lines and status back to the caller.
TEST(SetupChannel, ASecondProcessCommandRunsOnTheWindowsBoard) {
    Window w;
    SetupServer server(w.dir.filePath("padex.setup.socket"));
    ASSERT_TRUE(server.listen()) << server.problem().toStdString();
    // The form is the connection's context object, so the connection ends with the form.
    QObject::connect(
        &server, &SetupServer::requested, w.form.get(),
        [&](const QStringList& args, const QString& cwd, std::shared_ptr<SetupReply> reply) {
            w.form->RunSetupRequest(args, cwd, std::move(reply));
        });
    QStringList out, err;
    auto forward = [&](QStringList args) {
        out.clear();
        err.clear();
        // ForwardSetup blocks until it is answered, and the answer needs this thread's event loop,
        // hence a thread of its own. Its callback fills out and err there; they may be read here
        // only after get() has returned.
        auto done = std::async(std::launch::async, [&] {
            return ForwardSetup(w.dir.filePath("padex.setup.socket"), args, w.dir.path(),
                                [&](bool e, const QString& line) { (e ? err : out) << line; });
        });
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            10000));
        return done.get();
    };
    EXPECT_EQ(forward({"--list"}), 0);
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(out[0].contains(QString::number(device::SimulatedController::kDeviceId)));
    EXPECT_EQ(forward({"--set", "2", "media", "205"}), 0);
    // Read without waiting: status 0 may reach the caller only after the assignment is in the
    // record.
    ASSERT_EQ(w.kept().size(), 1u);
    EXPECT_EQ(w.kept()[0].usage, 205);
    // An unknown action ends with status 2 and a message on the error side.
    EXPECT_EQ(forward({"--set", "2", "jump"}), 2);
    EXPECT_FALSE(err.isEmpty());
}

// Every board the window lists answers, not only the selected one; a command for another
// board leaves the selected one bound as before.
TEST(SetupChannel, TheWindowsOtherBoardsAnswerToo) {
    Window w(2);
    // The constructor waits for one board only, so the second needs this wait.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Find<TListBox>(*w.form, "DevListBox")->count() == 2; }, 5000));
    // Calls the window directly, with no socket or second thread, and turns the event loop until
    // the request has ended.
    const auto run = [&](const QStringList& args, QStringList& out) {
        // Holds bare pointers to variables of the calling code, status among them, which is gone
        // once run returns. The reply must therefore be finished by then.
        struct Collect : SetupReply {
            QStringList* lines;
            int* status;
            void out(const QString& l) override { *lines << l; }
            void err(const QString& l) override { *lines << l; }
            void finish(int s) override { *status = s; }
        };
        // -1 stands for not finished, as the statuses expected here are 0 or above.
        int status = -1;
        auto reply = std::make_shared<Collect>();
        reply->lines = &out;
        reply->status = &status;
        EXPECT_TRUE(w.form->RunSetupRequest(args, w.dir.path(), reply));
        // The status alone is not enough: the window must also be idle before the next command is
        // given.
        EXPECT_TRUE(QTest::qWaitFor([&] { return status >= 0 && !w.form->SetupBusy(); }, 10000));
        return status;
    };
    QStringList out;
    EXPECT_EQ(run({"--list"}, out), 0);
    ASSERT_EQ(out.size(), 2);
    EXPECT_TRUE(out[1].contains(QString::number(device::SimulatedController::kDeviceId + 1)));
    out.clear();
    const QString second = QString::number(device::SimulatedController::kDeviceId + 1);
    EXPECT_EQ(run({"--set", "4", "media", "205", "--board", second}, out), 0)
        << out.join('\n').toStdString();
    // Boards count from 0 here, so 1 is the second one, whose ID is kDeviceId + 1.
    const auto traffic = w.board.traffic(1);
    ASSERT_FALSE(traffic.empty());
    EXPECT_EQ(traffic.back()[1], 0x10);
    EXPECT_EQ(traffic.back()[2], 4);
    // The menu's commands take the selected board, of the two.
    w.form->findChild<QAction*>("actSetupShow")->trigger();
    const QString shown = QString::fromStdString(kBoard);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.logHas(shown) && !w.form->SetupBusy(); }, 5000));
    // The selected board still delivers its replies to the window.
    const size_t lines = w.form->activityLog().lines().size();
    // A command whose reply should add to the log; if the request for the other board had moved
    // the binding, no new line would come.
    w.board.send({0x00, 0x11});
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return w.form->activityLog().lines().size() > lines; }, 5000));
}

// Uses a plain socket instead of ForwardSetup, so that it can send what a proper caller would not.
TEST(SetupChannel, ARequestOverTheBoundIsDroppedUnanswered) {
    QTemporaryDir dir;
    SetupServer server(dir.filePath("s.socket"));
    ASSERT_TRUE(server.listen());
    int requests = 0;
    QObject::connect(&server, &SetupServer::requested, [&] { ++requests; });
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(dir.filePath("s.socket"));
    // The path must be shorter than sun_path; the zeroed struct supplies the terminating zero.
    std::memcpy(a.sun_path, path.constData(), size_t(path.size()));
    // Connecting on the event loop's own thread works because the kernel queues the connection
    // before the server accepts it.
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // A flood without a line end: the instance reads no further than its bound.
    const std::string flood(size_t(SetupServer::kMaxRequestBytes) * 4, 'x');
    // send() blocks once the socket's buffers are full, so it runs on a thread while this one lets
    // the server read.
    auto sent = std::async(std::launch::async, [&] {
        size_t at = 0;
        while (at < flood.size()) {
            // MSG_NOSIGNAL makes a closed connection an error return; otherwise SIGPIPE would end
            // the test process.
            const ssize_t n = ::send(fd, flood.data() + at, flood.size() - at, MSG_NOSIGNAL);
            if (n <= 0) break;
            at += size_t(n);
        }
        return at;
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        10000));
    // Fewer bytes than offered means the server closed the connection before the flood was
    // through.
    EXPECT_LT(sent.get(), flood.size());
    EXPECT_EQ(requests, 0);
    ::close(fd);
}

// Callers that connect and say nothing hold the slots only until their time runs out; an
// answer that never ends its line is cut off at its bound.
TEST(SetupChannel, IdleCallersAndAnEndlessAnswerAreBounded) {
    QTemporaryDir dir;
    const QString path = dir.filePath("s.socket");
    SetupServer server(path);
    ASSERT_TRUE(server.listen());
    int requests = 0;
    QObject::connect(&server, &SetupServer::requested,
                     [&](const QStringList&, const QString&, std::shared_ptr<SetupReply> reply) {
                         ++requests;
                         reply->finish(0);
                     });
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking: a full queue turns a caller away instead of holding the test.
    const auto dial = [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, name.constData(), size_t(name.size()));
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        return fd;
    };
    std::vector<int> idle;
    // Four times as many callers as there are slots, so some have to be refused, queued or
    // dropped.
    for (int i = 0; i < SetupServer::kMaxClients * 4; ++i) {
        idle.push_back(dial());
        QCoreApplication::processEvents();  // the instance takes them in as they come
    }
    // Lets the request time run out, with half a second to spare, while the loop turns and the
    // server's timers can fire.
    QTest::qWait(SetupServer::kRequestTimeoutMs + 500);
    auto done = std::async(std::launch::async, [&] {
        return ForwardSetup(path, {"--list"}, dir.path(), [](bool, const QString&) {});
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        10000));
    EXPECT_EQ(done.get(), 0);
    // Only the real caller counts: the idle ones never became requests.
    EXPECT_EQ(requests, 1);
    for (int fd : idle) ::close(fd);

    // An endless answer: a listener of the test's own that never ends its line.
    const QString fake = dir.filePath("fake.socket");
    const QByteArray fakeName = QFile::encodeName(fake);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, fakeName.constData(), size_t(fakeName.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Listening starts before the thread and the caller do, so the connection cannot come too
    // early.
    ASSERT_EQ(::listen(listener, 1), 0);
    auto flood = std::async(std::launch::async, [&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        const std::string chunk(64 * 1024, 'x');
        size_t total = 0;
        // 64 chunks of 64 KiB make 4,194,304 bytes, the figure compared at the end; the limit lets
        // the thread finish even if nobody hangs up.
        for (int i = 0; i < 64; ++i) {  // 4 MB at the most
            const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n <= 0) break;
            total += size_t(n);
        }
        ::close(fd);
        return total;
    });
    QStringList errors;
    // Called on this thread directly, since the answering side runs on its own and needs no event
    // loop.
    const std::optional<int> status = ForwardSetup(
        fake, {"--list"}, dir.path(), [&](bool, const QString& line) { errors << line; });
    // The cut-off counts as a failure with status 1 and a single line; an empty optional would not
    // equal 1 either.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors.size(), 1);
    // A smaller total shows that the caller hung up and a send failed, rather than the whole
    // answer being taken in.
    EXPECT_LT(flood.get(), size_t(4 * 1024 * 1024));
    ::close(listener);
}

}  // namespace
