// Key assignment through the window: what Button1Click reads from the controls, writes back
// and sends to the board, and the interlocks between the keyboard and mouse selections.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/ActivityLog.h"
#include "app/Unit1.h"
#include "base/StrToInt.h"
#include "device/SimulatedController.h"
#include "tests/app/FindControl.h"
#include "tests/support/Language.h"

using namespace padex::app;

namespace {

struct Window {
    QTemporaryDir dir;
    padex::device::SimulatedController board{nullptr, 1};
    std::vector<std::pair<QString, QString>> boxes;
    std::unique_ptr<TForm1> form;

    // exeSub: a folder below the temporary one to stand for the executable's.
    explicit Window(const QString& exeSub = {}) {
        Form1Services s;
        s.hid = &board;
        s.exeDir = dir.path() + "/" + exeSub;
        s.messageBox = [this](const QString& caption, const QString& text) {
            boxes.emplace_back(caption, text);
        };
        form = std::make_unique<TForm1>(s);
        // The first enumeration runs once the event loop does; it selects the board.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Find<TListBox>(*form, "DevListBox")->count() > 0; }, 10000));
    }

    // Log lines without their time stamps, from the first click on: what the click logs.
    // What follows a command is logged once the command has gone out; the board's
    // confirmation, read on its own thread, may come at any time after that and is left out.
    QStringList messagesSince(size_t from) const {
        EXPECT_TRUE(board.waitForWrites());
        QStringList out;
        const auto& lines = form->activityLog().lines();
        for (size_t i = from; i < lines.size(); ++i) out << lines[i].section(": ", 1);
        out.removeAll(padex::test::Shown("设置成功", "Set OK"));
        return out;
    }
    size_t logSize() const { return form->activityLog().lines().size(); }

    // The output reports the board received, as hex: the report ID and the 64 bytes.
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        EXPECT_TRUE(board.waitForWrites());
        for (const auto& report : board.traffic()) {
            std::string s;
            for (uint8_t b : report) s += QString::asprintf("%02X ", b).toStdString();
            out.push_back(s);
        }
        return out;
    }
};

// "00 10 01 ..." padded with zero bytes to a 65-byte frame, as Window::sent() shows it.
std::string Frame(const std::string& prefix) {
    std::string s = prefix + " ";
    for (size_t n = (prefix.size() + 1) / 3; n < 65; ++n) s += "00 ";
    return s;
}

QString Str(const char* utf8) { return QString::fromUtf8(utf8); }

TEST(Button1Click, KeyboardCharacterIsSentAndEchoed) {
    Window w;
    Find<QComboBox>(*w.form, "cbbPIN")->setCurrentIndex(0);
    Find<TPageControl>(*w.form, "PageControl1")->setCurrentIndex(0);
    Find<QLineEdit>(*w.form, "edtInput")->setText("a");
    const size_t from = w.logSize();
    const size_t before = w.sent().size();
    Find<QPushButton>(*w.form, "Button1")->click();
    EXPECT_EQ(Find<QLineEdit>(*w.form, "edtHID")->text(), "00 00 04 00 00 00 00 00 ");
    EXPECT_EQ(w.messagesSince(from).value(0), padex::test::Shown("设置按键值...", "Set Key..."));
    ASSERT_EQ(w.sent().size(), before + 1);
    EXPECT_EQ(w.sent().back(), Frame("00 10 01 80 08 00 00 04"));
    EXPECT_TRUE(w.boxes.empty());

    // With nothing chosen any more, the echo is read back as the hand-typed form.
    Find<QLineEdit>(*w.form, "edtInput")->clear();
    Find<QPushButton>(*w.form, "Button1")->click();
    ASSERT_EQ(w.sent().size(), before + 2);
    EXPECT_EQ(w.sent().back(), Frame("00 10 01 80 08 00 00 04"));
    EXPECT_TRUE(w.messagesSince(from).contains(Str("使用手动输入HID键值设置")));
}

TEST(Button1Click, MouseMoveRewritesTheAmount) {
    Window w;
    Find<TPageControl>(*w.form, "PageControl1")->setCurrentIndex(2);
    Find<QRadioButton>(*w.form, "rbright")->setChecked(true);
    Find<QLineEdit>(*w.form, "edtright")->setText("200");
    const size_t from = w.logSize();
    Find<QPushButton>(*w.form, "Button1")->click();
    EXPECT_EQ(Find<QLineEdit>(*w.form, "edtright")->text(), "72");
    EXPECT_EQ(w.messagesSince(from).value(0), Str("设置鼠标移动8 48 0 0"));
    EXPECT_EQ(w.sent().back(), Frame("00 10 03 02 04 08 48 00 00"));

    // A bad amount is reported and leaves the edit as typed.
    const size_t sentBefore = w.sent().size();
    Find<QLineEdit>(*w.form, "edtright")->setText("abc");
    const size_t from2 = w.logSize();
    Find<QPushButton>(*w.form, "Button1")->click();
    EXPECT_EQ(Find<QLineEdit>(*w.form, "edtright")->text(), "abc");
    EXPECT_EQ(w.messagesSince(from2).value(0), Str("参数异常"));
    EXPECT_EQ(w.sent().size(), sentBefore);
}

TEST(Button1Click, MouseButtonResetsTheKeyboardGroups) {
    Window w;
    Find<TPageControl>(*w.form, "PageControl1")->setCurrentIndex(2);
    Find<TRadioGroup>(*w.form, "rgfn")->setItemIndex(4);
    Find<TRadioGroup>(*w.form, "rgmouse")->setItemIndex(3);
    ASSERT_EQ(Find<TRadioGroup>(*w.form, "rgfn")->itemIndex(), 4);
    Find<QPushButton>(*w.form, "Button1")->click();
    EXPECT_EQ(Find<TRadioGroup>(*w.form, "rgfn")->itemIndex(), 0);
    EXPECT_EQ(Find<TRadioGroup>(*w.form, "RadioGroup1")->itemIndex(), 0);
    EXPECT_EQ(w.sent().back(), Frame("00 10 03 02 04 0A 00 00 00"));
}

TEST(Button1Click, NoPinAsksForOneAndDoesNothingElse) {
    Window w;
    Find<QComboBox>(*w.form, "cbbPIN")->setEditText("12");  // names no item
    Find<QLineEdit>(*w.form, "edtInput")->setText("a");
    const size_t from = w.logSize();
    const size_t before = w.sent().size();
    Find<QPushButton>(*w.form, "Button1")->click();
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].first, Str("USB按键配置软件"));
    EXPECT_EQ(w.boxes[0].second, Str("请选择引脚"));
    EXPECT_TRUE(w.messagesSince(from).isEmpty());
    EXPECT_EQ(w.sent().size(), before);
    EXPECT_EQ(Find<QLineEdit>(*w.form, "edtHID")->text(), "");
}

TEST(Button1Click, ConversionErrorEndsTheClickAfterTheLinesSoFar) {
    const struct {
        int page;
        const char* edit;
        const char* text;
        QStringList lines;
        const char* message;
    } cases[] = {
        {1, "edtmmhid", "12 ", {}, "'12 ' is not a valid integer value"},
        {3, "edtStr", "ab\\x", {Str("字符:a"), Str("字符:b")}, "'0x' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Window w;
        Find<TPageControl>(*w.form, "PageControl1")->setCurrentIndex(c.page);
        Find<QLineEdit>(*w.form, c.edit)->setText(c.text);
        const size_t from = w.logSize();
        const size_t before = w.sent().size();
        EXPECT_THROW(w.form->Button1Click(), padex::ConvertError);
        EXPECT_EQ(w.messagesSince(from), c.lines);
        // Through the button the window's error box shows the message.
        const size_t from2 = w.logSize();
        Find<QPushButton>(*w.form, "Button1")->click();
        ASSERT_EQ(w.boxes.size(), 1u);
        EXPECT_EQ(w.boxes[0].second, Str(c.message));
        EXPECT_EQ(w.messagesSince(from2), c.lines);
        EXPECT_EQ(w.sent().size(), before);
    }
}

TEST(Button1Click, StringPageWalksTheGbkBytes) {
    Window w;
    Find<TPageControl>(*w.form, "PageControl1")->setCurrentIndex(3);
    Find<QLineEdit>(*w.form, "edtStr")->setText(Str("中a"));
    const size_t from = w.logSize();
    Find<QPushButton>(*w.form, "Button1")->click();
    // The board's confirmation is logged as it comes, on its reader thread: it follows the
    // click's own lines, and may already be there.
    QStringList lines = w.messagesSince(from);
    if (lines.size() == 5 && lines[4] == padex::test::Shown("设置成功", "Set OK"))
        lines.removeLast();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[2], Str("字符:a"));
    EXPECT_EQ(lines[3], Str("设置字符串(多键)类型：中a"));
    EXPECT_EQ(w.sent().back(), Frame("00 10 03 04 03 FF FF 04"));
}

// Types the text one character at a time, committed as an input method commits Chinese.
void Type(QLineEdit* edit, const QString& text) {
    for (QChar c : text) {
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QApplication::sendEvent(edit, &commit);
    }
}

// The board plays one key per GBK byte: the edit's limit counts bytes, 8 and then 18.
TEST(Button1Click, StringPageLimitCountsGbkBytes) {
    Window w;
    TForm1& f = *w.form;
    Find<TPageControl>(*w.form, "PageControl1")->setCurrentIndex(3);
    Find<QLineEdit>(f, "edtStr")->clear();
    Type(Find<QLineEdit>(f, "edtStr"), Str("中a中中中b"));
    EXPECT_EQ(Find<QLineEdit>(f, "edtStr")->text(),
              Str("中a中中b"));  // the fourth 中 would need bytes 8 and 9
    QTest::mouseDClick(Find<TLabel>(f, "Label2"), Qt::LeftButton);
    Find<QLineEdit>(f, "edtStr")->clear();
    Type(Find<QLineEdit>(f, "edtStr"), Str("中中中中中中中中中中中"));
    EXPECT_EQ(Find<QLineEdit>(f, "edtStr")->text(), Str("中中中中中中中中中"));
    // Text put in from code is held to the limit when it is sent.
    Find<QLineEdit>(f, "edtStr")->setText(Str("中中中中中中中中中a中"));
    Find<QPushButton>(*w.form, "Button1")->click();
    std::string eighteen = "00 10 03 04 12";  // 18 usages, each byte of 中 without a key
    for (int i = 0; i < 18; ++i) eighteen += " FF";
    EXPECT_EQ(w.sent().back(), Frame(eighteen.c_str()));
}

TEST(Button1Click, PcOperationSavesThePinsFile) {
    Window w;
    Find<TPageControl>(*w.form, "PageControl1")->setCurrentIndex(4);
    const size_t from = w.logSize();
    Find<QPushButton>(*w.form, "Button1")->click();
    EXPECT_EQ(w.messagesSince(from).value(0), Str("设置电脑操作类型"));
    EXPECT_EQ(w.sent().back(), Frame("00 10 03 05 08 00 00 40"));
    QFile file(w.dir.path() + "/3.txt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray::fromStdString(w.form->OperationListText()));
    EXPECT_EQ(file.size(), 82);  // the four initial lines
}

TEST(Button1Click, PcOperationListNotWrittenSendsNothing) {
    // The folder does not exist: the list cannot be written, so the board is not told to run
    // it and never answers "设置成功".
    Window w("missing/");
    Find<TPageControl>(*w.form, "PageControl1")->setCurrentIndex(4);
    const size_t from = w.logSize();
    const size_t before = w.sent().size();
    Find<QPushButton>(*w.form, "Button1")->click();
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].second,
              "Cannot create file " + QDir::toNativeSeparators(w.dir.path() + "/missing/3.txt"));
    EXPECT_EQ(w.sent().size(), before);
    QTest::qWait(100);  // a confirmation would have arrived by now
    EXPECT_EQ(w.messagesSince(from), QStringList{Str("设置电脑操作类型")});
}

TEST(Button1Click, SupportPageDoesNothing) {
    Window w;
    Find<TPageControl>(*w.form, "PageControl1")->setCurrentIndex(5);
    Find<QLineEdit>(*w.form, "edtInput")->setText("a");
    const size_t from = w.logSize();
    const size_t before = w.sent().size();
    Find<QPushButton>(*w.form, "Button1")->click();
    EXPECT_TRUE(w.messagesSince(from).isEmpty());
    EXPECT_EQ(w.sent().size(), before);
}

TEST(Interlocks, KeyboardGroupsClearEachOther) {
    Window w;
    TForm1& f = *w.form;
    Find<TRadioGroup>(f, "rgmouse")->setItemIndex(2);
    Find<QLineEdit>(f, "edtInput")->setText("a");
    Find<TRadioGroup>(f, "RadioGroup1")->setItemIndex(3);
    EXPECT_EQ(Find<QLineEdit>(f, "edtInput")->text(), "");
    EXPECT_EQ(Find<TRadioGroup>(f, "rgfn")->itemIndex(), 0);
    EXPECT_EQ(Find<TRadioGroup>(f, "rgmouse")->itemIndex(), 0);

    Find<TRadioGroup>(f, "rgmouse")->setItemIndex(1);
    Find<QLineEdit>(f, "edtInput")->setText("a");
    Find<TRadioGroup>(f, "rgfn")->setItemIndex(2);
    EXPECT_EQ(Find<TRadioGroup>(f, "RadioGroup1")->itemIndex(), 0);
    EXPECT_EQ(Find<TRadioGroup>(f, "rgmouse")->itemIndex(), 0);
    EXPECT_EQ(Find<QLineEdit>(f, "edtInput")->text(), "");

    // Item 0 changes nothing.
    Find<QLineEdit>(f, "edtInput")->setText("a");
    Find<TRadioGroup>(f, "rgfn")->setItemIndex(0);
    EXPECT_EQ(Find<QLineEdit>(f, "edtInput")->text(), "a");

    // Typing into edtInput clears both groups and keeps the key.
    Find<QLineEdit>(f, "edtInput")->clear();
    Find<TRadioGroup>(f, "RadioGroup1")->setItemIndex(5);
    QTest::keyClick(Find<QLineEdit>(f, "edtInput"), Qt::Key_B);
    EXPECT_EQ(Find<TRadioGroup>(f, "RadioGroup1")->itemIndex(), 0);
    EXPECT_EQ(Find<QLineEdit>(f, "edtInput")->text(), "b");
    Find<TRadioGroup>(f, "rgfn")->setItemIndex(3);
    QTest::keyClick(Find<QLineEdit>(f, "edtInput"), Qt::Key_C);
    EXPECT_EQ(Find<TRadioGroup>(f, "rgfn")->itemIndex(), 0);
}

TEST(Interlocks, MouseButtonAndMovementExcludeEachOther) {
    Window w;
    TForm1& f = *w.form;
    Find<QLineEdit>(f, "edtInput")->setText("a");
    Find<QRadioButton>(f, "rbleft")->setChecked(true);
    Find<TRadioGroup>(f, "rgmouse")->setItemIndex(1);
    EXPECT_EQ(Find<QLineEdit>(f, "edtInput")->text(), "");
    EXPECT_TRUE(Find<QRadioButton>(f, "rbmovenone")->isChecked());

    // A click on the movement group with "无" checked keeps the button ...
    QTest::mouseClick(Find<TGroupBox>(f, "GroupBox3"), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(Find<TRadioGroup>(f, "rgmouse")->itemIndex(), 1);
    // ... and with a movement checked clears it.
    Find<QRadioButton>(f, "rbup")->setChecked(true);
    QTest::mouseClick(Find<TGroupBox>(f, "GroupBox3"), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(Find<TRadioGroup>(f, "rgmouse")->itemIndex(), 0);
}

TEST(Interlocks, LabelDoubleClicksUnlock) {
    Window w;
    TForm1& f = *w.form;
    EXPECT_FALSE(Find<QComboBox>(f, "cbbIntype")->isEnabled());
    QTest::mouseDClick(Find<TLabel>(f, "Label10"), Qt::LeftButton);
    EXPECT_TRUE(Find<QComboBox>(f, "cbbIntype")->isEnabled());

    EXPECT_EQ(Find<QLineEdit>(f, "edtStr")->maxLength(), 8);
    QTest::mouseDClick(Find<TLabel>(f, "Label2"), Qt::LeftButton);
    EXPECT_EQ(Find<QLineEdit>(f, "edtStr")->maxLength(), 18);
}

}  // namespace
