// The device list, the command buttons and the reply handler of the main window, driven by
// the simulated board.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/ActivityLog.h"
#include "app/AppText.h"
#include "app/Unit1.h"
#include "base/Language.h"
#include "device/Protocol.h"
#include "device/SimulatedController.h"
#include "tests/app/FindControl.h"
#include "tests/support/Language.h"

// Readable failure messages.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace padex;
using namespace padex::app;
using device::SimulatedController;

namespace {

constexpr int kWaitMs = 5000;
using Bytes = std::vector<uint8_t>;

const QString kConnected = CurrentLanguage() == LanguageVariant::Chinese
                               ? QStringLiteral("检测到设备已连接")
                               : QStringLiteral("Device Connected...");
const QString kDetails65 = QStringLiteral("VID=5131 PID=2019, OutputReportByteLength:65,");
const QString kEntry = QStringLiteral("Device VID=5131 PID=2019");
const device::HidAttributes kBoardIds{device::kBoardVendorId, device::kBoardProductId};

Bytes Frame(const device::CommandReport& cmd) {
    const device::OutputFrame f = device::FrameReport(cmd.data(), cmd.size());
    return Bytes(f.begin(), f.end());
}

struct Window {
    QTemporaryDir dir;
    SimulatedController sim;  // outlives the window and its device objects
    std::unique_ptr<TForm1> form;
    std::vector<std::pair<QString, QString>> boxes;
    std::function<void(const QString&)> onLog;

    explicit Window(int boards, const std::function<void(SimulatedController&)>& setup = {})
        : sim(nullptr, boards) {
        if (setup) setup(sim);
        QSignalSpy started(&sim, &device::HidController::deviceChange);
        Form1Services s;
        s.trayAvailable = true;  // no line about a missing notification area
        s.hid = &sim;
        s.exeDir = dir.path() + "/";
        s.messageBox = [this](const QString& caption, const QString& text) {
            boxes.emplace_back(caption, text);
        };
        s.logMirror = [this](const QString& line) {
            if (onLog) onLog(line.section(": ", 1));
        };
        form = std::make_unique<TForm1>(s);
        EXPECT_TRUE(started.wait(kWaitMs));  // the first refresh, once the event loop runs
    }

    // Log lines without their time stamps, from line `from` on.
    QStringList messages(qsizetype from = 0) const {
        QStringList out;
        for (const QString& l : form->activityLog().lines()) out << l.section(": ", 1);
        return out.mid(from);
    }
    qsizetype lineCount() const { return qsizetype(form->activityLog().lines().size()); }
    bool waitForLine(const QString& line, qsizetype from = 0) {
        return QTest::qWaitFor([&] { return messages(from).contains(line); }, kWaitMs);
    }
    QStringList entries() const {
        QStringList out;
        for (int i = 0; i < Find<TListBox>(*form, "DevListBox")->count(); ++i)
            out << Find<TListBox>(*form, "DevListBox")->item(i)->text();
        return out;
    }
    void clickEntry(int row) {
        QListWidget* list = Find<TListBox>(*form, "DevListBox");
        const QRect r = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
    void productMode() {
        QFile f(dir.path() + "/.key");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // What a board received once every command sent so far has gone out.
    std::vector<Bytes> traffic(int board = 0) {
        EXPECT_TRUE(sim.waitForWrites());
        return sim.traffic(board);
    }
    // A board reply: reply code and data bytes after the report ID 0.
    void reply(Bytes data, int board = 0) {
        data.insert(data.begin(), 0x00);
        sim.send(std::move(data), board);
    }
};

TEST(DeviceListWindow, ListsOnlyBoardsWithLongEnoughReports) {
    int mouse = -1;
    Window w(2, [&](SimulatedController& sim) {
        mouse = sim.addDevice({0x046D, 0xC077}, {5, 0}, true);
        sim.addDevice(kBoardIds, {65, 63}, true);
        sim.addDevice({0x5131, 0x2018}, {65, 65}, true);
        sim.addDevice({0x5130, 0x2019}, {65, 65}, true);
    });
    EXPECT_EQ(w.entries(), QStringList({kEntry, kEntry}));
    EXPECT_EQ(Find<TListBox>(*w.form, "DevListBox")->currentRow(), 0);
    const QStringList refresh{kConnected, kConnected, kDetails65};
    EXPECT_EQ(w.messages(1), refresh);  // after the build-date line

    // Entry 0's board is bound; entry 1's is not.
    w.reply({0x10}, 1);
    w.reply({0x10}, 0);
    const QString setOk = CurrentLanguage() == LanguageVariant::Chinese ? "设置成功" : "Set OK";
    ASSERT_TRUE(w.waitForLine(setOk));
    QTest::qWait(50);
    EXPECT_EQ(w.messages().count(setOk), 1);

    // Any device-set change rebuilds the list and selects entry 0 again.
    w.clickEntry(1);
    EXPECT_EQ(Find<TListBox>(*w.form, "DevListBox")->currentRow(), 1);
    qsizetype mark = w.lineCount();
    w.sim.removeDevice(mouse);
    EXPECT_EQ(w.messages(mark), refresh);
    EXPECT_EQ(Find<TListBox>(*w.form, "DevListBox")->currentRow(), 0);
    EXPECT_EQ(w.entries().size(), 2);
}

TEST(DeviceListWindow, ControllerProblemsReachTheLog) {
    Window w(1);
    w.sim.problem(QStringLiteral("检测到设备但无法打开：/dev/hidraw3"));
    EXPECT_EQ(w.messages().back(), QStringLiteral("检测到设备但无法打开：/dev/hidraw3"));
}

// The simulated bus with boards attached that may not be opened, as hidapi's controller
// finds them without the udev rule.
class LockedBoards : public SimulatedController {
public:
    using SimulatedController::SimulatedController;
    int locked = 0;
    int inaccessibleBoards() const override { return locked; }
};

// The list's look alone, at its size, for telling drawn hints apart.
QImage Look(QWidget* list) { return list->grab().toImage(); }

TEST(DeviceListWindow, EmptyListShowsAGreyHintThatIsNoEntry) {
    LockedBoards sim(nullptr, 0);
    QSignalSpy started(&sim, &device::HidController::deviceChange);
    QTemporaryDir dir;
    Form1Services s;
    s.hid = &sim;
    s.exeDir = dir.path() + "/";
    TForm1 form(s);
    ASSERT_TRUE(started.wait(kWaitMs));
    TListBox* list = Find<TListBox>(form, "DevListBox");
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(list->currentRow(), -1);
    EXPECT_EQ(list->emptyHint(), DeviceListHint(0));
    const QImage noBoard = Look(list);

    // A board is attached but its node may not be opened: the hint names the rule.
    sim.locked = 1;
    emit sim.deviceChange();
    EXPECT_EQ(list->emptyHint(), DeviceListHint(1));
    EXPECT_TRUE(list->emptyHint().contains("60-padex-board.rules"));
    EXPECT_EQ(list->count(), 0);
    EXPECT_NE(Look(list), noBoard);

    // With an entry the hint is not drawn: the list looks as it would without one.
    sim.locked = 0;
    sim.addDevice(kBoardIds, {65, 65}, true);
    ASSERT_EQ(list->count(), 1);
    const QImage withHint = Look(list);
    list->setEmptyHint({});
    EXPECT_EQ(Look(list), withHint);
}

// A window on its way to the screen paints before it opens the boards; a hidden one opens
// them at once (the list is filled either way).
TEST(DeviceListWindow, AShownWindowPaintsBeforeItOpensTheBoards) {
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        SimulatedController sim(nullptr, 1);
        QTemporaryDir dir;
        Form1Services s;
        s.hid = &sim;
        s.exeDir = dir.path() + "/";
        s.trayAvailable = true;
        TForm1 form(s);
        QStringList order;
        struct PaintWatch : QObject {
            QStringList* order;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) *order << "paint";
                return false;
            }
        } watch;
        watch.order = &order;
        form.installEventFilter(&watch);
        TListBox* list = Find<TListBox>(form, "DevListBox");
        QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, &form,
                         [&] { order << "board"; });
        if (shown) form.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 1; }, kWaitMs));
        ASSERT_FALSE(order.isEmpty());
        EXPECT_EQ(order.front(), shown ? "paint" : "board");
        EXPECT_EQ(order.count("board"), 1);  // one enumeration, however the wait ended
        EXPECT_EQ(list->currentRow(), 0);
    }
}

TEST(DeviceListWindow, ChoosingAnEntryWithTheKeysCountsAsAClick) {
    Window w(2);
    Find<TListBox>(*w.form, "DevListBox")->setFocus();
    qsizetype mark = w.lineCount();
    QTest::keyClick(Find<TListBox>(*w.form, "DevListBox"), Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.lineCount() > mark; }, kWaitMs));
    EXPECT_EQ(Find<TListBox>(*w.form, "DevListBox")->currentRow(), 1);
    EXPECT_EQ(w.messages(mark), QStringList{kDetails65});
    mark = w.lineCount();
    QTest::keyClick(Find<TListBox>(*w.form, "DevListBox"),
                    Qt::Key_Down);  // already the last entry: no click
    QTest::qWait(20);
    EXPECT_EQ(w.lineCount(), mark);
}

TEST(DeviceListWindow, ClickTargetsAnotherBoardWhileRepliesStayBound) {
    Window w(2);
    const qsizetype mark = w.lineCount();
    w.clickEntry(1);
    EXPECT_EQ(w.messages(mark), QStringList{kDetails65});

    Find<QPushButton>(*w.form, "btnReadDEVID")->click();
    EXPECT_TRUE(w.traffic(0).empty());
    ASSERT_EQ(w.traffic(1).size(), 1u);
    EXPECT_EQ(w.traffic(1)[0], Frame(device::ReadDeviceIdTemplate()));
    QTest::qWait(100);  // board 1 answers, but nobody listens to it
    EXPECT_TRUE(Find<QLineEdit>(*w.form, "edtDevid")->text().isEmpty());

    w.reply({0x22, 0, 0, 0, 0x01, 0x02, 0x03, 0x04});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !Find<QLineEdit>(*w.form, "edtDevid")->text().isEmpty(); }, kWaitMs));
    EXPECT_EQ(Find<QLineEdit>(*w.form, "edtDevid")->text(), QStringLiteral("67305985"));
    EXPECT_EQ(Find<TListBox>(*w.form, "DevListBox")->currentRow(),
              1);  // a reply does not move the selection
}

TEST(DeviceListWindow, BoardWithoutWriteAccessGetsAnEntryButNoReplies) {
    Window w(0, [](SimulatedController& sim) { sim.addDevice(kBoardIds, {65, 65}, false); });
    EXPECT_EQ(w.entries(), QStringList{kEntry});
    EXPECT_EQ(w.messages(1), QStringList({kConnected, kDetails65}));
    w.productMode();
    const qsizetype mark = w.lineCount();
    Find<QPushButton>(*w.form, "btnReadDEVID")->click();
    w.reply({0x10});
    QTest::qWait(100);
    EXPECT_EQ(w.messages(mark), QStringList{"W 00  "});  // the write failed silently
    EXPECT_TRUE(w.traffic(0).empty());
}

TEST(DeviceListWindow, UnplugEmptiesQuietlyAndPlugRebinds) {
    Window w(1);
    Find<QPushButton>(*w.form, "btnReadDEVID")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !Find<QLineEdit>(*w.form, "edtDevid")->text().isEmpty(); }, kWaitMs));
    qsizetype mark = w.lineCount();
    w.sim.unplug();
    EXPECT_TRUE(w.entries().isEmpty());
    EXPECT_EQ(w.lineCount(), mark);
    EXPECT_EQ(Find<QLineEdit>(*w.form, "edtDevid")->text(), QStringLiteral("305419896"));
    Find<QPushButton>(*w.form, "btnReadDEVID")->click();  // no target: nothing sent
    EXPECT_EQ(w.traffic(0).size(), 1u);

    w.sim.plug();
    EXPECT_EQ(w.messages(mark), QStringList({kConnected, kDetails65}));
    mark = w.lineCount();
    w.reply({0x27});
    EXPECT_TRUE(w.waitForLine(QStringLiteral("已清空配置，请重新上电"), mark));
}

TEST(DeviceListWindow, RebootRefreshesTwiceAndTheBoardAnswersAgain) {
    Window w(1);
    QSignalSpy changes(&w.sim, &device::HidController::deviceChange);
    const qsizetype mark = w.lineCount();
    w.form->btnRebootClick();
    EXPECT_EQ(w.traffic(0).back(), Frame(device::RebootTemplate()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.count() == 2; }, kWaitMs));
    EXPECT_EQ(w.messages(mark), QStringList({kConnected, kDetails65}));
    Find<QPushButton>(*w.form, "btnReadDEVID")->click();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !Find<QLineEdit>(*w.form, "edtDevid")->text().isEmpty(); }, kWaitMs));
}

TEST(ProtocolWindow, ReadDeviceIdRoundTrip) {
    Window w(1);
    Find<QLineEdit>(*w.form, "edtDevid")->setText("old");
    const qsizetype mark = w.lineCount();
    Find<QPushButton>(*w.form, "btnReadDEVID")->click();
    EXPECT_TRUE(Find<QLineEdit>(*w.form, "edtDevid")->text().isEmpty());  // emptied at once
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !Find<QLineEdit>(*w.form, "edtDevid")->text().isEmpty(); }, kWaitMs));
    EXPECT_EQ(Find<QLineEdit>(*w.form, "edtDevid")->text(), QStringLiteral("305419896"));
    QStringList expected{"78 56 34 12"};
    if (CurrentLanguage() == LanguageVariant::Chinese)
        expected << QStringLiteral("板子类型：3  软件版本：261  ");
    EXPECT_EQ(w.messages(mark), expected);
}

TEST(ProtocolWindow, TracesFollowTheMarkerCreatedWhileRunning) {
    Window w(1);
    qsizetype mark = w.lineCount();
    Find<QPushButton>(*w.form, "btnReadDEVID")->click();
    ASSERT_TRUE(w.waitForLine("78 56 34 12", mark));
    for (const QString& l : w.messages(mark))
        EXPECT_FALSE(l.startsWith("W ") || l.startsWith("R "));

    w.productMode();
    mark = w.lineCount();
    Find<QPushButton>(*w.form, "btnReadDEVID")->click();
    ASSERT_TRUE(w.waitForLine("78 56 34 12", mark));
    const QStringList lines = w.messages(mark);
    ASSERT_GE(lines.size(), 3);
    QString written = "W 00  22 00 00 22 ";
    for (int i = 4; i < 64; ++i) written += "00 ";
    EXPECT_EQ(lines[0], written);
    EXPECT_TRUE(lines[1].startsWith("R 00  22 00 00 00 78 56 34 12 00 ")) << lines[1].toStdString();
    EXPECT_EQ(lines[1].size(), 6 + 64 * 3);
    EXPECT_EQ(lines[2], "78 56 34 12");
}

TEST(ProtocolWindow, PinPressRunsItsPcOperation) {
    Window w(1);
    device::CommandReport assign{};
    assign[0] = 0x10;
    assign[1] = 3;
    assign[2] = 0x05;
    w.form->SendReport(assign.data(), 64);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.sim.pinKind(3).has_value(); }, kWaitMs));
    ASSERT_TRUE(
        w.waitForLine(CurrentLanguage() == LanguageVariant::Chinese ? "设置成功" : "Set OK"));
    Find<QComboBox>(*w.form, "cbbPIN")->setCurrentIndex(0);
    const qsizetype mark = w.lineCount();
    w.sim.press(3);
    ASSERT_TRUE(w.waitForLine(QStringLiteral("执行电脑操作3"), mark));
    QTest::qWait(50);
    EXPECT_EQ(Find<QComboBox>(*w.form, "cbbPIN")->currentIndex(), 2);
    // The pin-operation request looks for the pin's file beside the executable.
    const QString missing =
        QStringLiteral("脚本文件不存在：") + QDir::toNativeSeparators(w.dir.path() + "/3.txt");
    EXPECT_EQ(w.messages(mark),
              QStringList({QStringLiteral("按键3按下"), QStringLiteral("执行电脑操作3"), missing}));
}

TEST(ProtocolWindow, CommandButtonsSendTheirTemplates) {
    Window w(1);
    w.productMode();  // shows the product-mode buttons; hidden ones are clicked all the same
    struct Case {
        QPushButton* button;
        device::CommandReport report;
    };
    device::CommandReport keyCode = device::ReadKeyCodeTemplate();
    keyCode[1] = 5;
    Find<QComboBox>(*w.form, "cbbPIN")->setCurrentIndex(4);
    ShowPage(*w.form, "tsabout");
    const Case cases[] = {
        {Find<QPushButton>(*w.form, "btnSetdef"), device::FactoryDefaultTemplate()},
        {Find<QPushButton>(*w.form, "Button2"), device::BootTemplate()},
        {Find<QPushButton>(*w.form, "btnDFU"), device::FirmwareUpdateTemplate()},
        {Find<QPushButton>(*w.form, "Button4"), device::LedTemplate()},  // edtpin starts as "7"
        {Find<QPushButton>(*w.form, "btnReadKeycode"), keyCode},
    };
    for (const Case& c : cases) {
        c.button->click();
        ASSERT_FALSE(w.traffic(0).empty());
        EXPECT_EQ(w.traffic(0).back(), Frame(c.report)) << c.button->objectName().toStdString();
    }
    const size_t sent = w.traffic(0).size();

    // A pin typed by hand names no item: nothing goes out.
    Find<QComboBox>(*w.form, "cbbPIN")->setEditText("12 P99");
    Find<QPushButton>(*w.form, "btnReadKeycode")->click();
    EXPECT_EQ(w.traffic(0).size(), sent);

    Find<QLineEdit>(*w.form, "edtpin")->setText(" 0x1FF");
    Find<QPushButton>(*w.form, "Button4")->click();
    EXPECT_EQ(w.traffic(0).back()[2], 0xFF);
    Find<QLineEdit>(*w.form, "edtpin")->setText("seven");
    Find<QPushButton>(*w.form, "Button4")->click();
    EXPECT_EQ(w.traffic(0).size(), sent + 1);
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].first, kAppTitle);
    EXPECT_EQ(w.boxes[0].second, QStringLiteral("'seven' is not a valid integer value"));
}

TEST(ProtocolWindow, NoBoardNothingSentNothingLogged) {
    Window w(0);
    const qsizetype mark = w.lineCount();
    w.productMode();
    Find<QPushButton>(*w.form, "btnReadDEVID")->click();
    Find<QPushButton>(*w.form, "btnSetdef")->click();
    const device::CommandReport cmd = device::RebootTemplate();
    w.form->SendReport(cmd.data(), 64);
    EXPECT_EQ(w.lineCount(), mark);
    EXPECT_TRUE(w.entries().isEmpty());
}

TEST(ProtocolWindow, RefreshWhileAReplyIsHandledReleasesTheBoardSafely) {
    Window w(1);
    // The reply's handler is still at work on the reader thread (its log line slow to
    // mirror) when the window refreshes and releases that very board.
    std::atomic<bool> inHandler{false};
    w.onLog = [&](const QString& line) {
        if (line != QStringLiteral("已清空配置，请重新上电")) return;
        inHandler = true;
        QThread::msleep(100);
    };
    const qsizetype mark = w.lineCount();
    w.reply({0x27});
    ASSERT_TRUE(QTest::qWaitFor([&] { return inHandler.load(); }, kWaitMs));
    w.form->HidCtlDeviceChange();  // joins the reader once its handler has returned
    w.onLog = nullptr;
    EXPECT_EQ(w.messages(mark),
              QStringList({QStringLiteral("已清空配置，请重新上电"), kConnected, kDetails65}));
    w.reply({0x11});  // the renewed object is bound and delivers
    EXPECT_TRUE(w.waitForLine(QStringLiteral("读取键值成功，重新插入USB生效"), mark));
}

TEST(ProtocolWindow, ReplyErrorIsShownAndLaterRepliesStillArrive) {
    Window w(1);
    w.onLog = [](const QString& line) {
        if (line == QStringLiteral("读取键值成功，重新插入USB生效"))
            throw std::runtime_error("磁盘已满");
    };
    w.reply({0x11});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.boxes.empty(); }, kWaitMs));
    EXPECT_EQ(w.boxes[0], std::make_pair(kAppTitle, QStringLiteral("磁盘已满")));
    w.onLog = nullptr;
    const qsizetype mark = w.lineCount();
    w.reply({0x27});
    EXPECT_TRUE(w.waitForLine(QStringLiteral("已清空配置，请重新上电"), mark));
}

// A board that floods replies while the window is held up (no events handled here): each
// reply is logged on the reader's thread, the updates that wait for the window are bounded,
// and beyond them the window still gets the latest of what it shows and, up to the backlog's
// bound, the replies its setup side acts on; how many of those it lost it says.
TEST(ProtocolWindow, RepliesFloodingAHeldUpWindowAreBoundedAndNothingShownIsLost) {
    Window w(1);
    const QRegularExpression idLine("^[0-9A-F]{2} [0-9A-F]{2} [0-9A-F]{2} [0-9A-F]{2}$");
    const auto logged = [&] {
        const QStringList m = w.messages();
        return m.count(QStringLiteral("按键2按下")) + int(m.filter(idLine).size());
    };
    // The queue of updates filled with key-code replies, then more ID replies than the
    // backlog keeps: the last ID is 1100.
    const int fill = TForm1::kMaxPendingReplyUpdates, ids = 1100;
    for (int sent = 0; sent < fill + ids;) {
        // In steps the simulated board's own input queue takes whole.
        for (int i = 0; i < 500 && sent < fill + ids; ++i, ++sent) {
            if (sent < fill) {
                w.reply({0x23, 0x00, 0x01});
            } else {
                const auto id =
                    padex::device::DeviceIdReplyData(uint32_t(sent - fill + 1), 0x105, 3);
                w.reply(Bytes(id.begin(), id.end()));
            }
        }
        for (int t = 0; t < 500 && logged() < sent; ++t)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(logged(), sent) << "the reader waited for the window";
    }
    const QString lost =
        padex::test::Shown("窗口跟不上设备的回复：%1 个回复未更新窗口",
                           "The window could not keep up with the board: %1 replies left "
                           "out of it")
            .arg(ids - int(padex::app::ReplyBacklog::kMaxKeptReplies));
    EXPECT_TRUE(w.waitForLine(lost)) << "the ID replies beyond the backlog's bound";
    EXPECT_EQ(w.messages().count(lost), 1);
    EXPECT_EQ(Find<QLineEdit>(*w.form, "edtDevid")->text(), QStringLiteral("1100"));
    EXPECT_EQ(Find<QComboBox>(*w.form, "cbbPIN")->currentIndex(), 1);
    // Updates flow one by one again once the window has caught up.
    Find<QComboBox>(*w.form, "cbbPIN")->setCurrentIndex(0);
    w.reply({0x23, 0x00, 0x01});
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Find<QComboBox>(*w.form, "cbbPIN")->currentIndex() == 1; }, kWaitMs));
    EXPECT_EQ(w.messages().count(lost), 1);
}

}  // namespace
