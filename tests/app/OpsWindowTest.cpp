// The PC-operation page of the main window: editing the list, its files, and runs of it on
// the fake desktop through the real log hand-over.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <thread>
#include <vector>

#include "app/ActivityLog.h"
#include "app/Unit1.h"
#include "base/Gbk.h"
#include "base/StrToInt.h"
#include "ops/Runner.h"
#include "platform/fake/FakeDesktop.h"
#include "tests/app/FindControl.h"
#include "tests/support/Files.h"
#include "tests/support/Language.h"
#include "tests/support/SpinUntil.h"

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace padex;
using namespace padex::app;
using padex::platform::FakeDesktop;

namespace {

const QString kHint = QStringLiteral("特殊按键 参数请用中括号括起来如[F10]  [ENTER]");

using padex::test::ReadAll;
using padex::test::SpinUntil;
using padex::test::WriteAll;

struct Page {
    QTemporaryDir dir;
    FakeDesktop desktop;
    QString dialogAnswer;  // what the file dialog returns; empty: cancelled
    std::vector<bool> dialogs;
    QStringList boxes;
    std::unique_ptr<TForm1> form;

    Page() {
        Form1Services s;
        s.exeDir = dir.path() + "/";
        s.desktop = &desktop;
        s.messageBox = [this](const QString&, const QString& text) { boxes << text; };
        s.fileDialog = [this](bool save) {
            dialogs.push_back(save);
            return dialogAnswer;
        };
        form = std::make_unique<TForm1>(s);
        form->Memo1DblClick();  // start-up lines out of the way
    }
    ~Page() {
        form.reset();
        EXPECT_EQ(ops::OperationRun::LiveCount(), 0);
    }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList messages() const {
        QStringList out;
        for (const QString& l : form->activityLog().lines()) out << l.section(": ", 1);
        return out;
    }
    int count(const QString& message) const { return int(messages().count(message)); }
    QStringList items() const {
        QStringList out;
        for (int i = 0; i < Find<QListWidget>(*form, "ListBox1")->count(); ++i)
            out << Find<QListWidget>(*form, "ListBox1")->item(i)->text();
        return out;
    }
    void setLines(std::initializer_list<const char*> utf8) {
        std::vector<std::string> lines;
        for (const char* l : utf8) lines.push_back(Utf8ToGbk(l));
        form->SetOperationLines(lines);
    }
};

}  // namespace

TEST(OpsPage, StartsWithTheFourLinesAndAddsFromTheInputs) {
    Page p;
    EXPECT_EQ(p.items(), (QStringList{"运行程序 |notepad|2", "按下键盘 |a|1", "按下键盘 |[ENTER]|1",
                                      "鼠标点击坐标 |333,290|1"}));
    EXPECT_EQ(p.form->OperationListText().size(), 82u);
    Find<QPushButton>(*p.form, "Button3")->click();
    EXPECT_EQ(p.items().last(), "鼠标点击坐标 |0,0|1");
    EXPECT_EQ(p.form->OperationLines().back(), Utf8ToGbk("鼠标点击坐标 |0,0|1"));
    // Typed texts go in as they are, blanks and bars included.
    Find<QComboBox>(*p.form, "cbbOp")->setEditText("x");
    Find<QLineEdit>(*p.form, "edtpara")->setText("a b|c");
    Find<QLineEdit>(*p.form, "edtDelay")->clear();
    Find<QPushButton>(*p.form, "Button3")->click();
    EXPECT_EQ(p.items().last(), "x |a b|c|");
}

TEST(OpsPage, DeleteAndClear) {
    Page p;
    Find<QListWidget>(*p.form, "ListBox1")->clearSelection();
    Find<QPushButton>(*p.form, "btndel")->click();  // nothing selected: nothing happens
    EXPECT_EQ(p.items().size(), 4);
    Find<QListWidget>(*p.form, "ListBox1")->setCurrentRow(1);
    Find<QPushButton>(*p.form, "btndel")->click();
    EXPECT_EQ(p.items(), (QStringList{"运行程序 |notepad|2", "按下键盘 |[ENTER]|1",
                                      "鼠标点击坐标 |333,290|1"}));
    Find<QPushButton>(*p.form, "btnClr")->click();
    EXPECT_TRUE(p.items().isEmpty());
    EXPECT_EQ(p.form->OperationListText(), "");
}

TEST(OpsPage, KindChangeSetsTheDefaultParameter) {
    Page p;
    Find<QLineEdit>(*p.form, "edtDelay")->setText("7");
    const std::pair<const char*, const char*> cases[] = {
        {"运行程序", "c:\\Windows\\System32\\calc.exe"},
        {"按下键盘", "a"},
        {"鼠标点击坐标", "100,100"},
        {"no such kind", ""},
        {"按下键盘", "a"},
    };
    for (auto [kind, param] : cases) {
        Find<QComboBox>(*p.form, "cbbOp")->setEditText(QString::fromUtf8(kind));
        Find<QLineEdit>(*p.form, "edtpara")->setText("old");
        p.form->cbbOpChange();
        EXPECT_EQ(Find<QLineEdit>(*p.form, "edtpara")->text(), QString::fromUtf8(param)) << kind;
    }
    EXPECT_EQ(p.messages(), (QStringList{kHint, kHint}));  // item 1 only, each time
    EXPECT_EQ(Find<QLineEdit>(*p.form, "edtDelay")->text(), "7");
    // Choosing from the list reaches the handler through the window's connection.
    Find<QComboBox>(*p.form, "cbbOp")->setCurrentIndex(0);
    emit Find<QComboBox>(*p.form, "cbbOp")->activated(0);
    EXPECT_EQ(Find<QLineEdit>(*p.form, "edtpara")->text(), "c:\\Windows\\System32\\calc.exe");
}

TEST(OpsPage, SaveAndLoadThroughTheDialogs) {
    Page p;
    p.dialogAnswer = p.path("list");  // no extension added, no question asked
    WriteAll(p.dialogAnswer, "something older\r\n");
    Find<QPushButton>(*p.form, "btnsavesc")->click();
    EXPECT_EQ(p.dialogs, std::vector<bool>{true});
    EXPECT_EQ(ReadAll(p.dialogAnswer), p.form->OperationListText());
    EXPECT_EQ(ReadAll(p.dialogAnswer).size(), 82u);

    // A UTF-8 file with LF ends loads byte for byte and saves back with CR LF.
    const QString utf8 = p.path("utf8.txt");
    WriteAll(utf8, "运行程序 |notepad|2\n\xFF |x|1\n");
    p.dialogAnswer = utf8;
    Find<QPushButton>(*p.form, "btnload")->click();
    ASSERT_EQ(p.form->OperationLines(),
              (std::vector<std::string>{"运行程序 |notepad|2", "\xFF |x|1"}));
    p.dialogAnswer = p.path("copy.txt");
    Find<QPushButton>(*p.form, "btnsavesc")->click();
    EXPECT_EQ(ReadAll(p.dialogAnswer), "运行程序 |notepad|2\r\n\xFF |x|1\r\n");
    EXPECT_TRUE(p.boxes.isEmpty());

    p.dialogAnswer.clear();  // cancelled: nothing changes
    Find<QPushButton>(*p.form, "btnload")->click();
    Find<QPushButton>(*p.form, "btnsavesc")->click();
    EXPECT_EQ(p.form->OperationLines().size(), 2u);
}

TEST(OpsPage, FileErrorsReachTheErrorBoxAndLeaveTheList) {
    Page p;
    p.dialogAnswer = p.path("missing.txt");
    Find<QPushButton>(*p.form, "btnload")->click();
    p.dialogAnswer = p.path("no/such/folder.txt");
    Find<QPushButton>(*p.form, "btnsavesc")->click();
    EXPECT_EQ(p.boxes,
              (QStringList{
                  "Cannot open file " + QDir::toNativeSeparators(p.path("missing.txt")),
                  "Cannot create file " + QDir::toNativeSeparators(p.path("no/such/folder.txt"))}));
    EXPECT_EQ(p.items().size(), 4);
    EXPECT_THROW(p.form->LoadOperationList(p.path("missing.txt")), AppError);
}

TEST(OpsPage, PinRequestWithoutItsFile) {
    Page p;
    p.form->RunPinOperations(3);
    EXPECT_EQ(p.messages(),
              QStringList{"脚本文件不存在：" + QDir::toNativeSeparators(p.path("3.txt"))});
    EXPECT_EQ(p.items().size(), 4);
}

// A pin file that is a folder, a FIFO nobody writes to or a device: refused at once, never
// waited on or read without end inside the board's hand-over.
TEST(OpsPage, PinRequestThatCannotReadItsFileStartsNothing) {
    Page p;
    QDir(p.dir.path()).mkdir("5.txt");
#ifdef _WIN32
    const std::vector<int> pins{5};  // Windows has no FIFO or device node to offer
#else
    ASSERT_EQ(::mkfifo(p.path("7.txt").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", p.path("8.txt")));
    const std::vector<int> pins{5, 7, 8};
#endif
    for (int pin : pins) {
        const qsizetype from = p.messages().size();
        p.form->RunPinOperations(pin);
        EXPECT_EQ(p.messages().mid(from),
                  QStringList{"Cannot open file " +
                              QDir::toNativeSeparators(p.path(QString::number(pin) + ".txt"))});
    }
    EXPECT_EQ(p.items().size(), 4);
    EXPECT_EQ(ops::OperationRun::LiveCount(), 0);
}

TEST(OpsPage, PinRequestLoadsAndRunsItsFile) {
    Page p;
    p.form->hide();  // run-script mode: hidden, and the run starts all the same
    WriteAll(p.path("3.txt"), Utf8ToGbk("运行程序 |notepad|0\r\n按下键盘 |a|0.01\r\n"
                                        "按下键盘 |[ENTER]|0\r\n鼠标点击坐标 |333,290|0\r\n"));
    p.form->RunPinOperations(3);
    // The window shows the list once it gets to it; the run does not wait for that.
    ASSERT_TRUE(SpinUntil([&] {
        QCoreApplication::processEvents();
        return p.items().size() == 4 && p.items()[1] == "按下键盘 |a|0.01";
    }));
    ASSERT_TRUE(SpinUntil([&] { return p.count("运行结束") == 1; }));
    // No demo wait; 0.01 s is 9 ms, the single-precision 0.01 lying just below it.
    EXPECT_EQ(p.messages(),
              (QStringList{"脚本线程启动...", "开始运行：共4 条指令", "运行程序 |notepad|0",
                           "按下键盘 |a|0.01", "键盘按下。。65", "延时9毫秒", "按下键盘 |[ENTER]|0",
                           "键盘按下。。13", "鼠标点击坐标 |333,290|0", "333,290", "运行结束"}));
    EXPECT_EQ(p.desktop.callTexts(),
              (std::vector<std::string>{"startProgram(notepad)", "keyDown(65)", "keyUp(65)",
                                        "keyDown(13)", "keyUp(13)", "setCursorPos(333,290)",
                                        "leftDown", "leftUp"}));
    EXPECT_NE(p.form->focusWidget(), Find<QPlainTextEdit>(*p.form, "Memo1"));
}

TEST(OpsPage, RunButtonWaitsThenRunsACopyOfTheList) {
    Page p;
    p.form->show();
    p.setLines({"按下键盘 |a|0"});
    QElapsedTimer t;
    t.start();
    Find<QPushButton>(*p.form, "btnRun")->click();
    EXPECT_GE(t.elapsed(), ops::kDemoDelayMs - 100);
    EXPECT_EQ(p.form->focusWidget(), Find<QPlainTextEdit>(*p.form, "Memo1"));
    Find<QPushButton>(*p.form, "btnClr")->click();  // the run has its own copy
    ASSERT_TRUE(SpinUntil([&] { return p.count("运行结束") == 1; }));
    EXPECT_EQ(p.messages(),
              (QStringList{"3秒后开始演示运行", "脚本线程启动...", "开始运行：共1 条指令",
                           "按下键盘 |a|0", "键盘按下。。65", "运行结束"}));
}

TEST(OpsPage, TwoRunsAtOnceInterleave) {
    Page p;
    p.setLines({"按下键盘 |a|0.3", "按下键盘 |b|0.3"});
    p.form->btnRunClick(nullptr);
    p.form->btnRunClick(nullptr);
    ASSERT_TRUE(SpinUntil([&] { return p.count("运行结束") == 2; }));
    const QStringList m = p.messages();
    EXPECT_EQ(m.mid(0, m.indexOf("运行结束")).count("开始运行：共2 条指令"), 2);
    EXPECT_EQ(p.desktop.callTexts().size(), 8u);
}

TEST(OpsPage, DestroyingTheWindowDuringARunEndsIt) {
    {
        Page p;
        p.setLines({"按下键盘 |a|100", "按下键盘 |b|0"});
        p.form->btnRunClick(nullptr);
        ASSERT_TRUE(SpinUntil([&] { return p.count("延时100000毫秒") == 1; }));
        p.form.reset();  // no hang though the run sleeps for 100 s
        EXPECT_EQ(ops::OperationRun::LiveCount(), 0);
        EXPECT_EQ(p.desktop.callTexts(), (std::vector<std::string>{"keyDown(65)", "keyUp(65)"}));
    }
    {
        // The window goes as the run of the four starting lines begins: its worker acts at
        // once, so the program may have been started, and nothing comes after it.
        Page p;
        p.form->btnRunClick(nullptr);
        p.form.reset();
        EXPECT_EQ(ops::OperationRun::LiveCount(), 0);
        const std::vector<std::string> atClose = p.desktop.callTexts();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(p.desktop.callTexts(), atClose);
        EXPECT_LE(atClose.size(), 1u);
        if (!atClose.empty()) {
            EXPECT_EQ(atClose.front(), "startProgram(notepad)");
        }
    }
}

namespace {

int ThreadsOfThisProcess() {
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

}  // namespace

TEST(OpsPage, ABouncingBoardStartsNoMoreRunsThanTheBound) {
    Page p;
    // Runs of an hour: the first ones outlive the 3000 requests, however slow the machine
    // (more than a minute under wine), and the window's close ends them.
    WriteAll(p.path("3.txt"), Utf8ToGbk("按下键盘 |a|3600\r\n"));
    const int threadsBefore = ThreadsOfThisProcess();
    for (int i = 0; i < 3000; ++i) p.form->RunPinOperations(3);
    const int bound = ops::RunRegistry::kMaxRuns;
    EXPECT_EQ(ops::OperationRun::LiveCount(), bound);
    EXPECT_EQ(p.count("脚本线程启动..."), bound);
    EXPECT_EQ(p.count(test::Shown("运行未启动：已有%1个运行在进行",
                                  "Run not started: %1 runs are going on already")
                          .arg(bound)),
              3000 - bound);
    EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore);  // the workers were there before
    ASSERT_TRUE(SpinUntil([&] { return p.count("延时3600000毫秒") == bound; }));
}

TEST(OpsPage, ClosingTheWindowEndsEveryRun) {
    Page p;
    p.setLines({"按下键盘 |a|100", "按下键盘 |b|0"});
    p.form->btnRunClick(nullptr);
    ASSERT_TRUE(SpinUntil([&] { return p.count("延时100000毫秒") == 1; }));
    p.form->close();
    ASSERT_TRUE(SpinUntil([] { return ops::OperationRun::LiveCount() == 0; }));
    EXPECT_EQ(p.desktop.callTexts(), (std::vector<std::string>{"keyDown(65)", "keyUp(65)"}));
    p.form->btnRunClick(nullptr);  // a board request after the close starts nothing
    EXPECT_EQ(ops::OperationRun::LiveCount(), 0);
}

TEST(OpsPage, TheRunsOwnEscKeysNeverAddUpToAnAbort) {
    Page p;
    // Esc after Esc for about a second: the key is up only for the moment between two lines,
    // which no poll of the key need ever see; the fake keyboard shows it down throughout.
    p.desktop.setOnCall([&](const platform::DesktopCall& c) {
        if (c.kind == platform::DesktopCall::Kind::KeyDown) p.desktop.setKeyDown(0x1B, true);
    });
    p.form->SetOperationLines(std::vector<std::string>(50, Utf8ToGbk("按下键盘 |[ESC]|0")));
    p.form->btnRunClick(nullptr);
    ASSERT_TRUE(SpinUntil([&] { return p.count("运行结束") == 1; }));
    EXPECT_EQ(p.count("键盘按下。。27"), 50);
    EXPECT_EQ(p.count(test::Shown("按住Esc：已停止脚本和所有运行",
                                  "Esc held: the script and every run stopped")),
              0);
    p.desktop.setKeyDown(0x1B, false);
}
