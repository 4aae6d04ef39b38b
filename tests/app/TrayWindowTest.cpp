// The tray icon, run-script mode's access lock and the F9 hot key of the main window, on the
// simulated board, the fake hot key and a recording message box.
#include <fcntl.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <unistd.h>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/AccessCode.h"
#include "app/ActivityLog.h"
#include "app/AppText.h"
#include "app/PasswordDlg.h"
#include "app/Unit1.h"
#include "app/Widgets.h"
#include "base/Language.h"
#include "device/Protocol.h"
#include "device/SimulatedController.h"
#include "platform/fake/FakeHotKey.h"
#include "tests/app/FindControl.h"
#include "tests/support/Language.h"

// gtest finds this by argument-dependent lookup, and QString lives in the global namespace, so it
// has to stand outside the unnamed namespace. Without it a failed comparison prints the string as
// a container instead of readable text.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace padex;
using namespace padex::app;

namespace {

using Bytes = std::vector<uint8_t>;
// The text expected in the box after a refused code; TypedCodes pairs it with kAppTitle as the
// caption.
const QString kWrong = QStringLiteral("密码不正确");

// Builds the expected bytes with the device layer's own template and framing, so the tests below
// check which command went out and not how a frame is laid out.
Bytes ReadIdFrame() {
    const device::CommandReport cmd = device::ReadDeviceIdTemplate();
    const device::OutputFrame f = device::FrameReport(cmd.data(), cmd.size());
    return Bytes(f.begin(), f.end());
}

// The ways answer() can end the dialog. Ok goes through the Return key in the edit and not through
// a click, so it also depends on OK being the default button.
enum class Close { Ok, Cancel, Escape, CloseBox };

// One main window with its surroundings replaced. The form is given pointers to sim, hotKey and
// dlg, so it is declared after them and thereby destroyed before them; keep that order when adding
// members.
struct Window {
    QTemporaryDir dir;
    device::SimulatedController sim;
    platform::FakeHotKey hotKey;
    TPasswordDlg dlg;
    std::unique_ptr<TForm1> form;
    std::vector<std::pair<QString, QString>> boxes;
    QStringList shownWith;  // the edit's text each time the dialog came up

    // Tests name just what differs from a window with a tray, one board and a free hot key.
    // Designated initializers must follow the declaration order, so a new field's place matters to
    // the callers.
    struct Options {
        // An initializer_list does not own its elements: the list is good during the constructor
        // call and must not be kept in the fixture.
        std::initializer_list<const char*> markers = {};
        bool tray = true;
        bool refuseHotKey = false;
        int boards = 1;
        std::function<void()> beforeWindow = {};  // runs once the markers are written
    };
    // The markers are written before the form is made, because its creation already reads them:
    // the mode lines in the log depend on it.
    explicit Window(Options o) : sim(nullptr, o.boards) {
        for (const char* m : o.markers) touch(m);
        if (o.beforeWindow) o.beforeWindow();
        // Has to precede the form, which registers the hot key while it is being created.
        hotKey.setRefuse(o.refuseHotKey);
        QSignalSpy started(&sim, &device::HidController::deviceChange);
        Form1Services s;
        s.hid = &sim;
        // The directory touch() writes to, so that a marker made there is found by the form, also
        // when it is made later.
        s.exeDir = dir.path() + "/";
        s.hotKey = &hotKey;
        s.trayAvailable = o.tray;
        // Keeps each window away from the user's real settings; StoredCodeReplacesTheBuiltInOne
        // writes to this same path.
        s.settingsFile = dir.path() + "/settings.ini";
        // Records the box instead of showing it, since a modal one would block the test with
        // nobody to close it.
        s.messageBox = [this](const QString& caption, const QString& text) {
            boxes.emplace_back(caption, text);
        };
        form = std::make_unique<TForm1>(s);
        // The form asks through the fixture's dialog, which lets answer() queue its input before
        // the dialog is shown.
        form->SetPasswordDlg(&dlg);
        // With a board, the event loop runs for up to 5 s until the first device change, so a test
        // can count on the list being filled. Without one no change is waited for.
        if (o.boards > 0) {
            EXPECT_TRUE(started.wait(5000));
        }
    }
    // Makes an empty file, as its presence is what counts. ASSERT_TRUE needs a void function, and
    // its failure leaves touch() but not the calling test.
    void touch(const char* name) {
        QFile f(dir.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Drops each line's prefix up to the first ": " and keeps later ones: "a: b: c" becomes "b:
    // c". A line without that separator comes out empty.
    QStringList messages() const {
        QStringList out;
        for (const QString& l : form->activityLog().lines()) out << l.section(": ", 1);
        return out;
    }
    // The next showing of the dialog: the text typed, then the way it is closed.
    void answer(const QString& text, Close how = Close::Ok) {
        // The zero timer fires once an event loop runs, which is the dialog's own loop inside
        // RestoreFromTray(). So call answer() just before the restore, with no event processing
        // between, or the text goes into a dialog that is not up. The text is captured by value
        // because answer() has returned by then.
        QTimer::singleShot(0, &dlg, [this, text, how] {
            // Taken before the new text is set, so anything left from an earlier showing is caught
            // here.
            shownWith << Find<QLineEdit>(dlg, "Password")->text();
            Find<QLineEdit>(dlg, "Password")->setText(text);
            switch (how) {
                case Close::Ok:
                    QTest::keyClick(Find<QLineEdit>(dlg, "Password"), Qt::Key_Return);
                    break;
                case Close::Cancel:
                    Find<QPushButton>(dlg, "CancelBtn")->click();
                    break;
                case Close::Escape:
                    QTest::keyClick(Find<QLineEdit>(dlg, "Password"), Qt::Key_Escape);
                    break;
                case Close::CloseBox:
                    dlg.close();
                    break;
            }
        });
    }
    // Qt counts a minimised window as visible, so this holds only for a window that is off the
    // taskbar as well.
    bool hidden() const { return !form->isVisible(); }
    // What the board received once every command sent so far has gone out.
    std::vector<Bytes> traffic() {
        // Without this wait an empty result could just mean that a command was still queued, and
        // the tests that expect no traffic would prove nothing.
        EXPECT_TRUE(sim.waitForWrites());
        return sim.traffic();
    }
};

TEST(HotKey, HeldFromCreationToDestruction) {
    std::vector<std::string> calls;
    {
        Window w({});
        // 0x78 is the virtual key code of F9, 120 in decimal, as the call record below shows it.
        // at() throws if the identifier was not registered.
        EXPECT_EQ(w.hotKey.registered().at(kHotKeyId), 0x78);
        calls = w.hotKey.calls();
        // Destroys the form while the fake hot key is still alive, so that the unregistering can
        // be read from its record.
        w.form.reset();
        calls = w.hotKey.calls();
    }
    // The whole record is compared, so a second registration or a release under another identifier
    // fails too.
    EXPECT_EQ(calls, (std::vector<std::string>{"register(45347,120)", "unregister(45347)"}));
}

TEST(HotKey, RefusalIsOneLineAfterTheModeLines) {
    // The tray is on because creation without one logs a further line, about the taskbar, which
    // would upset the comparison of the complete list.
    Window w({.markers = {"RUNSC", ".key"}, .tray = true, .refuseHotKey = true, .boards = 0});
    EXPECT_EQ(w.messages(), (QStringList{"run script mode", BuildDateText(), "Product mode",
                                         "Hot key register fail! (held by another client)"}));
    w.hotKey.press(0x78);  // nothing registered: nothing happens
    EXPECT_TRUE(w.traffic().empty());
}

TEST(HotKey, F9ReadsTheDeviceIdWhileTheWindowIsHidden) {
    Window w({.markers = {"RUNSC"}});
    w.form->ShowAtStart();
    ASSERT_TRUE(w.hidden());
    // Some text to start with; otherwise the emptied field checked below would look the same as
    // one that was not touched.
    Find<QLineEdit>(*w.form, "edtDevid")->setText("old");
    w.hotKey.press(0x77);  // F8 is not ours
    EXPECT_TRUE(w.traffic().empty());
    w.hotKey.press(0x78);
    // The entire traffic is one frame: neither the start nor the F8 press added another.
    EXPECT_EQ(w.traffic(), std::vector<Bytes>{ReadIdFrame()});
    // Must come before the wait below, which processes events and so lets the board's answer into
    // the field.
    EXPECT_TRUE(Find<QLineEdit>(*w.form, "edtDevid")->text().isEmpty());
    // The board's answer fills the field.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !Find<QLineEdit>(*w.form, "edtDevid")->text().isEmpty(); }, 5000));
}

TEST(HotKey, F9WithoutABoardEmptiesTheFieldAndSendsNothing) {
    Window w({.boards = 0});
    Find<QLineEdit>(*w.form, "edtDevid")->setText("12 34");
    w.form->WMHotKey(0, 0x78);  // the identifier is not examined
    EXPECT_TRUE(Find<QLineEdit>(*w.form, "edtDevid")->text().isEmpty());
}

TEST(Tray, RestoreWithoutTheMarkerLogsAndShowsTheWindow) {
    for (bool tray : {true, false}) {
        Window w({.tray = tray, .boards = 0});
        w.form->ShowAtStart();
        // Any page but the one an unlocking opens. A restore without the marker has to leave the
        // user's page alone.
        Find<TPageControl>(*w.form, "PageControl1")->setCurrentIndex(2);
        w.form->RestoreFromTray();
        EXPECT_EQ(w.messages().back(), "TrayIcon1Restore");
        // Both halves are needed, since isVisible() is also true for a window that is minimised.
        EXPECT_TRUE(w.form->isVisible() && !w.form->isMinimized());
        EXPECT_EQ(Find<TPageControl>(*w.form, "PageControl1")->currentIndex(), 2);
        EXPECT_TRUE(w.shownWith.isEmpty());
    }
}

TEST(Tray, MinimisingHidesBehindTheIconOnlyWhereThereIsOne) {
    {
        Window w({.tray = true, .boards = 0});
        w.form->show();
        w.form->showMinimized();
        // Waited for, as the hiding may follow the minimising through the event loop and need not
        // be done when showMinimized() returns.
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.hidden(); }, 2000));
        // The signal is emitted on the icon's behalf, so the test needs no real tray and no mouse.
        emit Find<QSystemTrayIcon>(*w.form, "TrayIcon1")->activated(QSystemTrayIcon::DoubleClick);
        EXPECT_TRUE(w.form->isVisible() && !w.form->isMinimized());
        EXPECT_EQ(w.messages().back(), "TrayIcon1Restore");
        emit Find<QSystemTrayIcon>(*w.form, "TrayIcon1")
            ->activated(QSystemTrayIcon::Trigger);  // a single click: nothing
        // Still the one line from the double click above: the single click added none.
        EXPECT_EQ(w.messages().count("TrayIcon1Restore"), 1);
    }
    {
        Window w({.tray = false, .boards = 0});
        // Without a tray, creation ends its log with a line that mentions the taskbar, in
        // whichever language the test process runs.
        EXPECT_TRUE(w.messages().last().contains(CurrentLanguage() == LanguageVariant::English
                                                     ? QStringLiteral("taskbar")
                                                     : QStringLiteral("任务栏")))
            << w.messages().last().toStdString();
        w.form->show();
        w.form->showMinimized();
        // A fixed wait, because nothing is expected to happen: a condition that already holds
        // would return at once and miss a late hiding.
        QTest::qWait(50);
        EXPECT_TRUE(w.form->isVisible() && w.form->isMinimized());  // the taskbar entry stays
        // A restore from the taskbar is a restore from the tray.
        w.form->showNormal();
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.messages().back() == "TrayIcon1Restore"; }));
    }
}

TEST(Tray, RunScriptModeStartsOutOfSightButReachable) {
    Window tray({.markers = {"RUNSC"}, .tray = true, .boards = 0});
    tray.form->ShowAtStart();
    EXPECT_TRUE(tray.hidden());
    // With no icon to click, a hidden window could not be brought back, so here it starts
    // minimised and keeps its taskbar entry.
    Window none({.markers = {"RUNSC"}, .tray = false, .boards = 0});
    none.form->ShowAtStart();
    EXPECT_TRUE(none.form->isVisible() && none.form->isMinimized());
}

// White space around the code is ignored, but a space inside it, an extra digit or a wrong digit
// is refused, so the comparison is of the whole text. The last three rows type the right code and
// then back out: the window stays locked, and no box appears because nothing was refused.
TEST(AccessLock, TypedCodes) {
    struct Case {
        const char* typed;
        Close how;
        bool unlocks;
        bool box;
    };
    const Case cases[] = {
        {"417293", Close::Ok, true, false},
        {" 417293 ", Close::Ok, true, false},
        {"\t417293\r\n", Close::Ok, true, false},
        {"4172930", Close::Ok, false, true},
        {"417 293", Close::Ok, false, true},
        {"417294", Close::Ok, false, true},
        {"", Close::Ok, false, true},
        {"417293", Close::Cancel, false, false},
        {"417293", Close::Escape, false, false},
        {"417293", Close::CloseBox, false, false},
    };
    for (bool tray : {true, false}) {
        for (const Case& c : cases) {
            // Names the row and the tray setting in a failure, since 20 windows pass through the
            // same checks.
            SCOPED_TRACE(std::string(c.typed) + (tray ? " tray" : " taskbar"));
            Window w({.markers = {"RUNSC"}, .tray = tray, .boards = 0});
            w.form->ShowAtStart();
            w.answer(QString::fromLatin1(c.typed), c.how);
            w.form->RestoreFromTray();
            // The dialog came up once. A refused code is not followed by a second prompt within
            // the same restore.
            ASSERT_EQ(w.shownWith.size(), 1);
            // The restore is logged before its outcome matters: locked and unlocked rows end with
            // the same line.
            EXPECT_EQ(w.messages().back(), "TrayIcon1Restore");
            EXPECT_EQ(w.boxes.size(), c.box ? 1u : 0u);
            if (c.box) {
                EXPECT_EQ(w.boxes[0], std::make_pair(kAppTitle, kWrong));
            }
            EXPECT_FALSE(w.dlg.isVisible());
            if (c.unlocks) {
                EXPECT_TRUE(w.form->isVisible() && !w.form->isMinimized());
                // Unlocking also turns to this page, unlike a restore without the marker, which
                // keeps the current one.
                EXPECT_EQ(Find<TPageControl>(*w.form, "PageControl1")->currentWidget(),
                          Find<QWidget>(*w.form, "tspc"));
            } else if (tray) {
                EXPECT_TRUE(w.hidden());
            } else {
                EXPECT_TRUE(w.form->isMinimized());  // still on the taskbar
            }
        }
    }
}

TEST(AccessLock, EditIsEmptyAtEveryShowingAndAskedAgain) {
    Window w({.markers = {"RUNSC"}, .boards = 0});
    w.form->ShowAtStart();
    w.answer("417293");
    w.form->RestoreFromTray();
    ASSERT_TRUE(w.form->isVisible());
    // The next restore asks again; OK alone no longer unlocks.
    w.answer(QString());
    w.form->RestoreFromTray();
    // The first showing ended with the right code in the edit. Had it stayed there, the second
    // entry would not be empty, and anyone pressing OK would get in.
    EXPECT_EQ(w.shownWith, (QStringList{"", ""}));
    // The window was visible when the second restore began, so a refusal takes it away again; an
    // earlier unlocking does not carry over.
    EXPECT_TRUE(w.hidden());
    EXPECT_EQ(w.boxes.size(), 1u);
}

TEST(AccessLock, MarkerIsTestedAtEveryRestore) {
    Window w({.boards = 0});
    w.form->show();
    // The form was created without the marker, so the prompt below shows that the lock follows the
    // file and not the mode found at start.
    w.touch("RUNSC");  // created while running
    w.answer("nope");
    w.form->RestoreFromTray();
    EXPECT_EQ(w.shownWith.size(), 1);
    EXPECT_TRUE(w.hidden());
    QFile::remove(w.dir.path() + "/RUNSC");
    // No answer is queued here. If the dialog came up after all, nothing would close it and the
    // test would hang instead of failing.
    w.form->RestoreFromTray();
    EXPECT_EQ(w.shownWith.size(), 1);
    EXPECT_TRUE(w.form->isVisible());
}

TEST(AccessLock, StoredCodeReplacesTheBuiltInOne) {
    Window w({.markers = {"RUNSC"}, .boards = 0});
    {
        auto settings = OpenUserSettings(w.dir.path() + "/settings.ini");
        // Stored after the window was created, yet in force at the next restore: the code is not
        // fixed at creation.
        ASSERT_TRUE(AccessCodeSetting(*settings).store("Bx-90", 1000));
    }
    w.form->ShowAtStart();
    // The built-in code is refused as soon as another is stored; this accounts for the one box
    // counted at the end.
    w.answer("417293");
    w.form->RestoreFromTray();
    EXPECT_TRUE(w.hidden());
    // The leading space shows that a stored code is compared with the same trimming as the
    // built-in one.
    w.answer(" Bx-90");
    w.form->RestoreFromTray();
    EXPECT_TRUE(w.form->isVisible());
    EXPECT_EQ(w.boxes.size(), 1u);
}

TEST(AccessLock, ADoubleClickWhileTheDialogIsOpenAsksOnce) {
    Window w({.markers = {"RUNSC"}, .boards = 0});
    w.form->ShowAtStart();
    // Runs inside the open dialog's event loop. The nested restore must return without a loop of
    // its own: only then is the answer queued, and the outer dialog receives it. A second prompt
    // would block before that.
    QTimer::singleShot(0, &w.dlg, [&] {
        w.form->RestoreFromTray();  // nested: brings the open dialog forward
        w.answer("417293");
    });
    w.form->RestoreFromTray();
    EXPECT_EQ(w.shownWith.size(), 1);
    EXPECT_TRUE(w.form->isVisible());
}

TEST(DeviceList, CtrlClickDeselectsAndCommandsFollow) {
    Window w({});
    QListWidget* list = Find<TListBox>(*w.form, "DevListBox");
    ASSERT_EQ(list->count(), 1);
    // Item rectangles are in viewport coordinates, so the clicks go to the viewport and not to the
    // list widget itself.
    const QPoint at = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    // Ctrl-click toggles an item, so an empty selection also shows that the board had been
    // selected without a click.
    ASSERT_TRUE(list->selectedItems().isEmpty());
    w.form->btnReadDEVIDClick(nullptr);
    EXPECT_TRUE(w.traffic().empty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    ASSERT_FALSE(list->selectedItems().isEmpty());
    // The same call as before, now with the board selected: the selection alone decides whether a
    // frame goes out.
    w.form->btnReadDEVIDClick(nullptr);
    EXPECT_EQ(w.traffic().back(), ReadIdFrame());
}

// The language taken at start reaches the window's creation: English captions for English,
// the Chinese ones otherwise, from one binary.
TEST(EnglishCaptions, TheLanguageOfTheProcessChoosesTheCaptions) {
    {
        // Set before the window, which takes its captions at creation, and declared first so that
        // it outlasts it. The block ends this language before the Chinese one begins.
        const test::ScopedLanguage english(LanguageVariant::English);
        Window w({.boards = 0});
        EXPECT_EQ(w.form->windowTitle(), "PADEX Config");
        EXPECT_FALSE(Find<TPageControl>(*w.form, "PageControl1")
                         ->isTabVisible(Find<TPageControl>(*w.form, "PageControl1")
                                            ->indexOf(Find<QWidget>(*w.form, "tspc"))));
    }
    const test::ScopedLanguage chinese(LanguageVariant::Chinese);
    Window w({.boards = 0});
    EXPECT_EQ(w.form->windowTitle(), "PADEX配置软件");
    EXPECT_TRUE(Find<TPageControl>(*w.form, "PageControl1")
                    ->isTabVisible(Find<TPageControl>(*w.form, "PageControl1")
                                       ->indexOf(Find<QWidget>(*w.form, "tspc"))));
}

// The English window: its captions the translation's, its layout its own.
TEST(EnglishCaptions, TableTabsAndPinItem) {
    const test::ScopedLanguage english(LanguageVariant::English);
    Window w({.boards = 0});
    TForm1& f = *w.form;
    ShowPage(f, "tslua");  // built when first shown, in the window's language
    EXPECT_EQ(f.windowTitle(), "PADEX Config");
    // The widgets are held as QWidget because labels, buttons and check boxes share no class with
    // a text() of its own.
    const std::pair<QWidget*, const char*> texts[] = {
        {Find<TLabel>(f, "Label6"), "Device ID"},
        {Find<QPushButton>(f, "btnReadDEVID"), "Read ID"},
        {Find<TLabel>(f, "Label10"), "PIN"},
        {Find<QPushButton>(f, "Button1"), "Set"},
        {Find<QPushButton>(f, "btnReadKeycode"), "Read"},
        {Find<QPushButton>(f, "btnSetdef"), "Set Default"},
        {Find<QLabel>(f, "Label1"), "alphanumeric"},
        {Find<QLabel>(f, "Label5"), "HID Code"},
        {Find<QRadioButton>(f, "rbmovenone"), "none"},
        {Find<QRadioButton>(f, "rbup"), "up"},
        {Find<QRadioButton>(f, "rbdown"), "down"},
        {Find<QRadioButton>(f, "rbleft"), "left"},
        {Find<QRadioButton>(f, "rbright"), "right"},
        {Find<QRadioButton>(f, "rbupwheel"), "wheel up"},
        {Find<QRadioButton>(f, "rbdownwheel"), "wheel down"},
        {Find<QPushButton>(f, "btnRunLua"), "Run script"},
        {Find<QCheckBox>(f, "chkUdp"), "Listen"},
        {Find<QLabel>(f, "lbl1"), "Port"},
        {Find<QCheckBox>(f, "chkAutostart"), "Autostart"},
    };
    for (const auto& [w, text] : texts) {
        // Reads the caption through the property system, which works for each of these classes. In
        // this loop w is the widget and hides the Window of that name.
        const QString shown = w->property("text").toString();
        EXPECT_EQ(shown, QString::fromLatin1(text)) << w->objectName().toStdString();
    }
    EXPECT_GE(Find<QLabel>(f, "Label1")->width(),
              Find<QLabel>(f, "Label1")->sizeHint().width());  // not cut to the old width
    // TabSheet3 and tspc are listed although their tabs are hidden in English: a hidden tab keeps
    // its caption.
    const std::pair<QWidget*, const char*> tabs[] = {{Find<QWidget>(f, "TabSheet1"), "Keyboard"},
                                                     {Find<QWidget>(f, "tsmk"), "MultiMdeia KB"},
                                                     {Find<QWidget>(f, "TabSheet2"), "Mouse"},
                                                     {Find<QWidget>(f, "TabSheet3"), "String"},
                                                     {Find<QWidget>(f, "tspc"), "PC KM"}};
    for (const auto& [page, text] : tabs)
        EXPECT_EQ(Find<TPageControl>(f, "PageControl1")
                      ->tabText(Find<TPageControl>(f, "PageControl1")->indexOf(page)),
                  text);
    // These pages stay in the control, so indexOf() still finds them; just their tabs are not
    // shown.
    for (QWidget* page :
         {Find<QWidget>(f, "TabSheet3"), Find<QWidget>(f, "tspc"), Find<QWidget>(f, "tsabout")})
        EXPECT_FALSE(Find<TPageControl>(f, "PageControl1")
                         ->isTabVisible(Find<TPageControl>(f, "PageControl1")->indexOf(page)));
    EXPECT_TRUE(Find<TPageControl>(f, "PageControl1")
                    ->isTabVisible(
                        Find<TPageControl>(f, "PageControl1")->indexOf(Find<QWidget>(f, "tslua"))));
    EXPECT_TRUE(Find<QGroupBox>(f, "grpkey")->title().isEmpty() &&
                Find<QGroupBox>(f, "GroupBox1")->title().isEmpty() &&
                Find<TRadioGroup>(f, "RadioGroup1")->title().isEmpty());
    EXPECT_EQ(Find<TRadioGroup>(f, "rgmouse")->title(), "Button");
    EXPECT_EQ(Find<TGroupBox>(f, "GroupBox3")->title(), "Move");
    // The same Chinese caption as chkUdp's, told apart in the translation.
    EXPECT_EQ(Find<QGroupBox>(f, "GroupBox4")->title(), "UDP");
    // Compared by position, so an item that moved fails even if its text is right.
    const QStringList rg1 = {"none",    "Enter",     "ESC",   "Delete", "Backspace", "Insert",
                             "Home",    "End",       "Prtsc", "Power",  "Space",     "Tab",
                             "Page up", "Page down", "Left",  "Right",  "Up",        "Down"};
    for (int i = 0; i < rg1.size(); ++i)
        EXPECT_EQ(Find<TRadioGroup>(f, "RadioGroup1")->itemText(i), rg1[i]) << i;
    EXPECT_EQ(Find<TRadioGroup>(f, "rgfn")->itemText(0), "none");
    EXPECT_EQ(Find<TRadioGroup>(f, "rgfn")->itemText(1), "F1");
    const QStringList mm = {"Mute", "Vol-",       "Vol+",    "Next",    "Pre",
                            "Stop", "Play/Pause", "Forward", "Backward"};
    for (int i = 0; i < mm.size(); ++i)
        EXPECT_EQ(Find<TRadioGroup>(f, "rgmm")->itemText(i), mm[i]) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Find<TRadioGroup>(f, "rgmouse")->itemText(i),
                  (QStringList{"none", "Left", "Middle", "Right"}[i]));
    // Index 2 is the third item, the one whose text begins with 3.
    EXPECT_EQ(Find<QComboBox>(f, "cbbPIN")->currentIndex(), 2);
    EXPECT_EQ(Find<QComboBox>(f, "cbbPIN")->currentText(), "3 P15 FootSwitch");
    // A cursor at the end would scroll a long text and cut off its beginning.
    EXPECT_EQ(Find<QComboBox>(f, "cbbPIN")->lineEdit()->cursorPosition(), 0);
    {  // the longer item shows whole, in the place the hidden trigger combo leaves
        const QComboBox* pin = Find<QComboBox>(f, "cbbPIN");
        EXPECT_GE(pin->width(), pin->sizeHint().width());
        // right() is the last column inside the rectangle: a combo at x = 10 with width 20 ends at
        // 29, and a button starting at 30 still passes. Any overlap fails.
        EXPECT_LT(pin->geometry().right(), Find<QPushButton>(f, "Button1")->x());
    }
    // The movement captions show whole, each beside its amount, inside their group.
    const std::pair<const char*, const char*> moves[] = {
        {"rbup", "edtup"},       {"rbdown", "edtdown"},       {"rbleft", "edtleft"},
        {"rbright", "edtright"}, {"rbupwheel", "edtupwheel"}, {"rbdownwheel", "edtdownwheel"}};
    for (const auto& [name, edit] : moves) {
        const QRadioButton* button = Find<QRadioButton>(f, name);
        const QLineEdit* amount = Find<QLineEdit>(f, edit);
        // The size hint is the room the caption needs in the current font, so this holds for other
        // fonts and not just for fixed pixel widths.
        EXPECT_GE(button->width(), button->sizeHint().width()) << name;
        EXPECT_LT(button->geometry().right(), amount->x()) << name;
        EXPECT_LE(amount->geometry().right(), Find<TGroupBox>(f, "GroupBox3")->width()) << name;
    }
    // isHidden() tells that the combo itself was hidden; isVisible() would be false merely because
    // the window or the page is not shown.
    EXPECT_TRUE(Find<QComboBox>(f, "cbbIntype")->isHidden());
    // Run-script mode still opens the PC-operation page, though its tab is hidden.
    Find<TPageControl>(f, "PageControl1")->setCurrentWidget(Find<QWidget>(f, "tspc"));
    EXPECT_EQ(Find<TPageControl>(f, "PageControl1")->currentWidget(), Find<QWidget>(f, "tspc"));
}

}  // namespace

#ifndef _WIN32  // descriptors and their limit are POSIX's
TEST(StartUp, UdpFailureComesAfterTheCreationLines) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers probe memory through pipes: they need free descriptors";
#endif
    Window warm({.boards = 0});  // fonts, styles and the like loaded before descriptors run out
    // Every descriptor below a low limit taken: the UDP socket cannot be made.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Lowers the soft limit and never raises it: 1048576 becomes 1024, while 256 stays 256. It
    // also bounds how many files the loop below has to open.
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 1024);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> taken;
    const auto takeAll = [&] {
        // Opens until the first failure, which leaves no free descriptor below the limit.
        for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
    };
    // The descriptors are taken through beforeWindow, after the temporary directory and the marker
    // exist, since making those needs descriptors too.
    auto w = std::make_unique<Window>(
        Window::Options{.markers = {"RUNSC"}, .boards = 0, .beforeWindow = takeAll});
    // Given back, with the limit restored, before any check can leave the test; otherwise the
    // checks and later tests would run short of descriptors.
    for (int fd : taken) ::close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    const QStringList lines = w->messages();
    if (!lines.last().startsWith("UDP")) GTEST_SKIP() << "the socket was made after all";
    // The first two lines and the count of three together put the UDP line last, with nothing else
    // between.
    EXPECT_EQ(lines.mid(0, 2), (QStringList{"run script mode", BuildDateText()}));
    EXPECT_EQ(lines.size(), 3) << lines.join(" | ").toStdString();
}
#endif

// The dialog comes up centred on the screen and shows "*" for what is typed; the locked window
// is never on the screen behind it, also when it is restored once more while the dialog is up
// (the window manager finishing a restore from the taskbar late).
TEST(AccessLock, DialogCentredWithStarsAndTheWindowStaysOutOfSight) {
    for (const bool tray : {true, false}) {
        Window w({.markers = {"RUNSC"}, .tray = tray, .boards = 0});
        // Both start with the failing value, so the test cannot pass if the lambda did not run.
        bool shownBehind = true, hiddenAgain = false;
        QRect at;
        // What counts as out of sight depends on the tray: hidden behind the icon, or minimised
        // where there is none.
        const auto outOfSight = [&] { return tray ? !w.form->isVisible() : w.form->isMinimized(); };
        QTimer::singleShot(0, &w.dlg, [&] {
            shownBehind = !outOfSight();
            // Read while the dialog is up, when it has been placed on the screen.
            at = w.dlg.geometry();
            w.form->showNormal();  // the late restore
            hiddenAgain = QTest::qWaitFor(outOfSight, 2000);
            // Ends the dialog's loop; without it RestoreFromTray() below would not return.
            w.dlg.reject();
        });
        w.form->RestoreFromTray();
        EXPECT_FALSE(shownBehind) << tray;
        EXPECT_TRUE(hiddenAgain) << tray;
        EXPECT_TRUE(outOfSight()) << tray;
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Integer halves may round either way. A 1920 by 1080 screen has its centre at (959, 539),
        // as has a 233 by 93 dialog at (843, 493); placed at (844, 494) it is one pixel off on
        // each axis, 2 in total.
        EXPECT_LE((at.center() - screen.center()).manhattanLength(), 2) << tray;  // odd sizes
    }
    TPasswordDlg dlg;
    // The style chooses the masking character, so it is asked of the edit's own style, with the
    // edit passed along for a style that depends on the widget.
    EXPECT_EQ(Find<QLineEdit>(dlg, "Password")
                  ->style()
                  ->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                              Find<QLineEdit>(dlg, "Password")),
              '*');
}

// The dialog as its layout file draws it: the same texts in both languages.
TEST(PasswordDlg, LaidOutAsBefore) {
    TPasswordDlg dlg;
    EXPECT_EQ(dlg.objectName(), "PasswordDlg");
    EXPECT_EQ(dlg.windowTitle(), "Password Dialog");
    // Equal minimum and maximum sizes keep the dialog from being resized, so the fixed positions
    // below stay right.
    EXPECT_EQ(dlg.minimumSize(), QSize(233, 93));
    EXPECT_EQ(dlg.maximumSize(), QSize(233, 93));
    EXPECT_EQ(Find<QLabel>(dlg, "Label1")->pos(), QPoint(8, 9));
    EXPECT_EQ(Find<QLabel>(dlg, "Label1")->text(), "Enter password:");
    const auto* code = Find<QLineEdit>(dlg, "Password");
    EXPECT_EQ(code->geometry(), QRect(8, 27, 217, 21));
    EXPECT_EQ(code->echoMode(), QLineEdit::Password);
    // Cancel ends at 150 + 75 = 225, in line with the edit at 8 + 217. OK being the default is
    // what makes Return in the edit confirm the code, as answer() relies on.
    const struct {
        const char* name;
        QRect geometry;
        const char* text;
        bool isDefault;
    } buttons[] = {{"OKBtn", {70, 59, 75, 25}, "OK", true},
                   {"CancelBtn", {150, 59, 75, 25}, "Cancel", false}};
    for (const auto& b : buttons) {
        const auto* button = Find<QPushButton>(dlg, b.name);
        EXPECT_EQ(button->geometry(), b.geometry) << b.name;
        EXPECT_EQ(button->text(), b.text) << b.name;
        EXPECT_EQ(button->isDefault(), b.isDefault) << b.name;
    }
    dlg.ClearCode();
    EXPECT_EQ(dlg.Code(), "");
}

// A box with a short text is still wide enough for its caption.
TEST(MessageBox, WideEnoughForItsTitle) {
    // The text is a single letter, so the width cannot come from it; the titles cover short,
    // Chinese and long captions.
    for (const char* title : {"LuaTest", "USB按键配置软件", "A caption far longer than the text"}) {
        QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(title), "x", QMessageBox::Ok);
        FitTitle(box);
        // Measured on the size hint, so the box need not be shown.
        EXPECT_GE(box.sizeHint().width(),
                  QFontMetrics(box.font()).horizontalAdvance(box.windowTitle()) + 100)
            << title;
    }
}
