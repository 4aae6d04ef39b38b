// The page "LuaScript" through the window: the editor's text run by btnRunLuaClick against a
// simulated board, and datagrams sent to NMUDP1 on 127.0.0.1 reaching the log.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QHostAddress>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <chrono>
#include <thread>

#include "app/ActivityLog.h"
#include "app/AppText.h"
#include "app/Unit1.h"
#include "base/Gbk.h"
#include "device/SimulatedController.h"
#include "ops/HeldKeyWatch.h"
#include "ops/Runner.h"
#include "platform/fake/FakeDesktop.h"
#include "tests/app/FindControl.h"
#include "tests/support/Language.h"
#include "udp/UdpDatagramLog.h"

using namespace padex::app;

namespace {

struct Window {
    QTemporaryDir dir;
    padex::device::SimulatedController board{nullptr, 1};
    padex::platform::FakeDesktop desktop;  // where the owner holds Esc
    std::vector<std::pair<QString, QString>> boxes;
    std::unique_ptr<TForm1> form;
    size_t mark = 0;

    // recordBoxes false: the window shows its real boxes.
    explicit Window(bool recordBoxes = true) {
        Form1Services s;
        s.hid = &board;
        s.desktop = &desktop;
        s.exeDir = dir.path() + "/";
        if (recordBoxes)
            s.messageBox = [this](const QString& caption, const QString& text) {
                boxes.emplace_back(caption, text);
            };
        form = std::make_unique<TForm1>(s);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Find<TListBox>(*form, "DevListBox")->count() > 0; }, 10000));
        ShowPage(*form, "tslua");
        mark = form->activityLog().lines().size();
    }
    // Log lines without their time stamps since the window was ready.
    QStringList messages() const {
        QStringList out;
        const auto& lines = form->activityLog().lines();
        for (size_t i = mark; i < lines.size(); ++i) out << lines[i].section(": ", 1);
        return out;
    }
    void run(const QString& script) {
        Find<QsciScintilla>(*form, "SynEdit1")->setText(script);
        form->btnRunLuaClick();
    }
    padex::udp::UdpDatagramLog* udp() const {
        return form->findChild<padex::udp::UdpDatagramLog*>(QStringLiteral("NMUDP1"));
    }
};

// The 65-byte frame of a raw keyboard report with usage `key` in report byte 2.
std::vector<uint8_t> KeyFrame(uint8_t key) {
    std::vector<uint8_t> f(65, 0);
    f[1] = 0x2E;
    f[2] = 0x0B;
    f[10] = 8;
    f[13] = key;
    return f;
}

}  // namespace

TEST(ScriptWindow, InitialScriptTypesABCAOnTheBoard) {
    Window w;
    w.form->btnRunLuaClick();  // the editor's own sample; it pauses 4.1 s in all
    const auto traffic = w.board.traffic();
    const uint8_t keys[] = {0x04, 0x00, 0x05, 0x00, 0x06, 0x00, 0x04, 0x00};
    ASSERT_EQ(traffic.size(), 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(traffic[i], KeyFrame(keys[i])) << i;
    EXPECT_EQ(w.messages().last(), QStringLiteral("Hello World！Lua 5.4"));
    EXPECT_TRUE(w.boxes.empty());
}

TEST(ScriptWindow, MessagesAndErrorsReachTheirBoxes) {
    Window w;
    w.run(QStringLiteral("myprint('中文')\r\nMsgBox('你好')\r\nhid('MOUSE','01 00 00',true)"));
    EXPECT_EQ(w.messages(),
              (QStringList{"中文", "bAutoRelease", QStringLiteral("HID长度不正确！")}));
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0], std::make_pair(QStringLiteral("LuaTest"), QStringLiteral("你好")));

    // Lua counts the editor's CR LF lines as the editor does.
    w.boxes.clear();
    w.run(QStringLiteral("a = 1\r\n\r\nb = = 2\r\n"));
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].first, kAppTitle);
    EXPECT_TRUE(w.boxes[0].second.startsWith(QStringLiteral("[string \"line\"]:3:")))
        << w.boxes[0].second.toStdString();
    EXPECT_TRUE(w.board.traffic().empty());

    // A run-time error three calls deep: its traceback in the log, each call on a line, and
    // in the box.
    w.boxes.clear();
    w.mark = w.form->activityLog().lines().size();
    w.run(
        QStringLiteral("local function c() error('深') end\r\nlocal function b() c() end\r\n"
                       "local function a() b() end\r\na()\r\n"));
    const QStringList logged = w.messages();
    const QStringList expected = {QStringLiteral("[string \"line\"]:1: 深"),
                                  "stack traceback:",
                                  "\t[C]: in function 'error'",
                                  "\t[string \"line\"]:1: in upvalue 'c'",
                                  "\t[string \"line\"]:2: in upvalue 'b'",
                                  "\t[string \"line\"]:3: in local 'a'",
                                  "\t[string \"line\"]:4: in main chunk"};
    EXPECT_EQ(logged.mid(0, expected.size()), expected);
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].second, expected.join(QLatin1Char('\n')));
}

TEST(ScriptWindow, ClickDuringALongSleepRunsNestedWithItsOwnState) {
    Window w;
    // Served by sleep(101)'s message pass: a second run inside the first.
    QMetaObject::invokeMethod(Find<QPushButton>(*w.form, "btnRunLua"), &QPushButton::click,
                              Qt::QueuedConnection);
    w.run(QStringLiteral("myprint('g=' .. tostring(g)) g = 1 sleep(101) myprint('end')"));
    EXPECT_EQ(w.messages(), (QStringList{"g=nil", "g=nil", "end", "end"}));
    w.form->btnRunLuaClick();  // and nothing is left over for a later run
    EXPECT_EQ(w.messages().mid(4), (QStringList{"g=nil", "end"}));
}

TEST(ScriptWindow, MsgBoxLeavesTheWindowUsable) {
    Window w(false);
    bool seen = false;
    // The script reaches its box on its own thread: looked for until it is up.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        QMessageBox* box = nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(t); b && b->isVisible()) box = b;
        if (!box || seen) return;
        seen = true;
        look.stop();
        EXPECT_EQ(box->windowTitle(), QStringLiteral("LuaTest"));
        EXPECT_EQ(box->text(), QStringLiteral("你好"));
        // No owner window and no modality: the main window takes the click.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        Find<QsciScintilla>(*w.form, "SynEdit1")->setText(QStringLiteral("myprint('inner')"));
        Find<QPushButton>(*w.form, "btnRunLua")->click();
        box->button(QMessageBox::Ok)->click();
    });
    look.start(5);
    w.run(QStringLiteral("myprint('outer') MsgBox('你好') myprint('back')"));
    EXPECT_TRUE(seen);
    EXPECT_EQ(w.messages(), (QStringList{"outer", "inner", "back"}));
}

TEST(ScriptWindow, DatagramsAreLoggedAsText) {
    Window w;
    padex::udp::UdpDatagramLog* udp = w.udp();
    ASSERT_NE(udp, nullptr);
    const uint16_t port = udp->localPort();
    ASSERT_NE(port, 0);

    // The UDP group's controls are for show: the socket stays as it is.
    Find<QCheckBox>(*w.form, "chkUdp")->setChecked(true);
    Find<QLineEdit>(*w.form, "edtUdpPort")->setText(QStringLiteral("10201"));
    EXPECT_EQ(udp->localPort(), port);

    QUdpSocket sender;
    const std::string big = std::string(2048, 'x') + std::string(952, 'y');
    for (const std::string& d : {std::string("hello"), std::string(), std::string("ab\0cd", 5),
                                 padex::Utf8ToGbk("中文"), big})
        sender.writeDatagram(d.data(), qint64(d.size()), QHostAddress::LocalHost, port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.messages().size() >= 10; }, 20000))
        << w.messages().join('|').toStdString();
    const QString got = QStringLiteral("UDP收到数据");
    // A datagram beyond 2,048 bytes shows its first 2,048.
    EXPECT_EQ(w.messages(), (QStringList{got, "hello", got, "", got, "ab", got, "中文", got,
                                         QString(2048, 'x')}));
}

// Scripts that hold the GUI thread for good, and runs typing meanwhile: the window's close and
// the owner's Esc end them all.
TEST(ScriptWindow, ClosingTheWindowEndsTheScriptAndEveryRun) {
    for (const char* script : {"while true do end", "while true do sleep(100) end",
                               "while true do hid('KEYBOARD','00 00 04 00 00 00 00 00',false) "
                               "sleep(5000) end"}) {
        Window w;
        w.form->SetOperationLines({padex::Utf8ToGbk("按下键盘 |a|100")});
        w.form->btnRunClick(nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.messages().contains("延时100000毫秒"); }));
        QTimer::singleShot(100, w.form.get(), [&] { w.form->close(); });
        w.run(QString::fromUtf8(script));  // returns: the close was taken inside the script
        const size_t sent = w.board.traffic().size();
        EXPECT_LE(sent, 1u) << script;
        ASSERT_TRUE(QTest::qWaitFor([] { return padex::ops::OperationRun::LiveCount() == 0; }));
        EXPECT_FALSE(w.messages().contains("运行结束"));
        // Nothing starts again once the window is closed.
        w.form->btnRunClick(nullptr);
        w.run(QStringLiteral("hid('KEYBOARD','00 00 04 00 00 00 00 00',false)"));
        EXPECT_EQ(padex::ops::OperationRun::LiveCount(), 0);
        EXPECT_EQ(w.board.traffic().size(), sent);
        EXPECT_TRUE(w.boxes.empty());
        EXPECT_FALSE(w.messages().contains("stack traceback:")) << script;  // a stop, no error
    }
}

TEST(ScriptWindow, HoldingEscStopsTheScriptAndEveryRun) {
    Window w;
    w.form->SetOperationLines({padex::Utf8ToGbk("按下键盘 |a|100")});
    w.form->btnRunClick(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.messages().contains("延时100000毫秒"); }));
    // The owner presses Esc once the GUI thread is inside the script, and holds it.
    std::thread owner([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        w.desktop.setKeyDown(padex::ops::kAbortKey, true);
    });
    w.run(QStringLiteral("while true do end"));
    owner.join();
    w.desktop.setKeyDown(padex::ops::kAbortKey, false);
    const QString line = padex::test::Shown("按住Esc：已停止脚本和所有运行",
                                            "Esc held: the script and every run stopped");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.messages().count(line) == 1; }));
    ASSERT_TRUE(QTest::qWaitFor([] { return padex::ops::OperationRun::LiveCount() == 0; }));
    EXPECT_FALSE(w.messages().contains("运行结束"));
    EXPECT_TRUE(w.boxes.empty());
    EXPECT_FALSE(w.messages().contains("stack traceback:"));  // a stop, no error
    // The window goes on: the next script and run work.
    w.run(QStringLiteral("myprint('again')"));
    EXPECT_EQ(w.messages().last(), QStringLiteral("again"));
    w.form->SetOperationLines({});
    w.form->btnRunClick(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.messages().contains("运行结束"); }));
}
