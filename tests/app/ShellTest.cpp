// The window shell: start-up lines and modes, the log and its helpers, the controls.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <cstdlib>

#include "app/ActivityLog.h"
#include "app/AppIcon.h"
#include "app/AppText.h"
#include "app/SideFiles.h"
#include "app/StartLanguage.h"
#include "app/Unit1.h"
#include "base/Gbk.h"
#include "base/Language.h"
#include "tests/app/FindControl.h"
#include "tests/support/Language.h"

using namespace padex::app;

namespace {

struct Shell {
    QTemporaryDir dir;
    std::unique_ptr<TForm1> form;

    explicit Shell(std::initializer_list<const char*> markers = {}) {
        for (const char* m : markers) {
            QFile f(dir.path() + "/" + m);
            f.open(QIODevice::WriteOnly);
        }
        Form1Services s;
        s.trayAvailable = true;  // no line about a missing notification area
        s.exeDir = dir.path() + "/";
        s.messageBox = [](const QString&, const QString&) {};
        form = std::make_unique<TForm1>(s);
    }
    // Log lines without their time stamps.
    QStringList messages() const {
        QStringList out;
        for (const QString& l : form->activityLog().lines()) out << l.section(": ", 1);
        return out;
    }
};

}  // namespace

TEST(BuildDate, FromCompileDateText) {
    const std::pair<const char*, const char*> cases[] = {
        {"Jul  9 2021", "2021-07-09"}, {"Dec 31 2023", "2023-12-31"}, {"Jan  5 2023", "2023-01-05"},
        {"Oct 10 1999", "1999-10-10"}, {"Feb 28 2026", "2026-02-28"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(BuildDateText(in), QString::fromLatin1(out)) << in;
    // The program's date is its own file's compile date: this file may have been compiled
    // on the day before or after (a build across midnight, a rebuild of one of the two).
    const QDate built = QDate::fromString(BuildDateText(), Qt::ISODate);
    const QDate here = QDate::fromString(BuildDateText(__DATE__), Qt::ISODate);
    ASSERT_TRUE(built.isValid()) << BuildDateText().toStdString();
    EXPECT_LE(std::abs(built.daysTo(here)), 1) << BuildDateText().toStdString();
}

TEST(SideFiles, BesideTheExecutableOnlyForAWritableFolderOfAnUninstalledCopy) {
    struct Case {
        bool installed, writable;
        QString data;
        QString expected;
    };
    const QString home = QStringLiteral("/home/u/.local/share/padex-config");
    const Case cases[] = {
        {false, true, home, "/opt/padex/"},  // portable, build tree
        {false, false, home, home + "/"},
        {true, true, home, home + "/"},  // installed, run by root: never beside it
        {true, false, home, home + "/"},
        {false, false, "", "/opt/padex/"},  // no data folder known: the old place
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseSideFileDir("/opt/padex/", c.installed, c.writable, c.data), c.expected)
            << c.installed << c.writable << " " << c.data.toStdString();
    // This test's own folder (the build tree) is writable and not installed.
    EXPECT_EQ(SideFileDir(false), ExeDir());
}

// The access check behind the rule: the system's answer for this user, and no trace of how
// it was asked.
TEST(SideFiles, WritableFolderIsTheOneThatTakesAFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(UserMayWrite(dir.path()));
    EXPECT_TRUE(
        QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .isEmpty());  // the probe is gone
    EXPECT_FALSE(UserMayWrite(dir.path() + "/missing"));
    QFile file(dir.path() + "/plain");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(UserMayWrite(file.fileName()));  // a file is no folder
}

#ifndef _WIN32  // the Debian package's rule; on Windows the access check alone decides
TEST(SideFiles, InstalledByThePrefixOrByThePackageList) {
    const QByteArray list = "/.\n/usr\n/usr/bin\n/usr/bin/padex-config\n/usr/share/doc\n";
    struct Case {
        const char* exe;
        const char* binDir;
        QByteArray files;
        bool installed;
    };
    const Case cases[] = {
        {"/usr/local/bin/padex-config", "/usr/local/bin", {}, true},
        {"/usr/local/bin/padex-config", "/usr/local/bin/", {}, true},
        {"/usr/bin/padex-config", "/usr/local/bin", list, true},
        {"/usr/bin/padex-config-demo", "/usr/local/bin", list, false},  // the folder is not enough
        {"/home/u/src/build/bin/padex-config", "/usr/local/bin", list, false},
        {"/usr/local/bin/sub/padex-config", "/usr/local/bin", {}, false},
        {"/opt/p/padex-config", "", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsInstalledExecutable(c.exe, c.binDir, c.files), c.installed) << c.exe;
}
#endif

TEST(AppIcon, DrawnFromTheInstalledSvgAtEverySize) {
    const QIcon icon = AppIcon();
    ASSERT_FALSE(icon.availableSizes().isEmpty());
    for (const QSize& size : icon.availableSizes()) {
        const QImage image = icon.pixmap(size).toImage();
        // The cap fills the middle; the rounded corner stays clear.
        EXPECT_EQ(qAlpha(image.pixel(size.width() / 2, size.height() / 2)), 255) << size.width();
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size.width();
    }
}

TEST(NowText, MidnightShowsTheDateAlone) {
    const QDateTime midnight(QDate(2021, 7, 9), QTime(0, 0, 0));
    const QDateTime later(QDate(2021, 7, 9), QTime(14, 3, 5));
    EXPECT_EQ(NowText(midnight), QLocale::system().toString(midnight.date(), QLocale::ShortFormat));
    EXPECT_TRUE(NowText(later).startsWith(NowText(midnight) + " "));
    // The hour as the system's clock shows it: 14 or, on a 12-hour clock, 2 with its PM text.
    const QString shown = NowText(later);
    EXPECT_TRUE(shown.contains("14") ||
                (shown.contains("2:03:05") && shown.contains(QLocale::system().pmText())))
        << shown.toStdString();
}

TEST(Shell, StartUpLinesWithoutMarkers) {
    Shell s;
    EXPECT_EQ(s.messages(), QStringList{BuildDateText()});
    EXPECT_TRUE(Find<QPushButton>(*s.form, "btnReboot")->isHidden());
    EXPECT_TRUE(Find<QPushButton>(*s.form, "btnReadKeycode")->isHidden());
    EXPECT_TRUE(Find<QPushButton>(*s.form, "btnSetdef")->isHidden());
    EXPECT_EQ(Find<TPageControl>(*s.form, "PageControl1")->currentIndex(), 0);
    EXPECT_FALSE(s.form->windowState() & Qt::WindowMinimized);
}

TEST(Shell, BothMarkersGiveTheirLinesInOrder) {
    Shell s({"RUNSC", ".key"});
    EXPECT_EQ(s.messages(), (QStringList{"run script mode", BuildDateText(), "Product mode"}));
    EXPECT_TRUE(s.form->windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(Find<QPushButton>(*s.form, "btnReboot")->isHidden());
    EXPECT_FALSE(Find<QPushButton>(*s.form, "btnReadKeycode")->isHidden());
    EXPECT_FALSE(Find<QPushButton>(*s.form, "btnSetdef")->isHidden());
}

TEST(Shell, RebootButtonCoversNothing) {
    Shell s({".key"});
    const QRect r = Find<QPushButton>(*s.form, "btnReboot")->geometry();
    for (QWidget* w : s.form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w == Find<QPushButton>(*s.form, "btnReboot") || w->isHidden()) continue;
        EXPECT_FALSE(r.intersects(w->geometry())) << w->objectName().toStdString();
    }
}

TEST(Log, LinesCarryTheStampAndClearOnDoubleClick) {
    Shell s;
    s.form->Log(QString());
    const QString last = s.form->activityLog().lines().back();
    EXPECT_TRUE(last.endsWith(": ")) << last.toStdString();
    s.form->Memo1DblClick();
    EXPECT_TRUE(s.form->activityLog().lines().empty());
    EXPECT_TRUE(Find<QPlainTextEdit>(*s.form, "Memo1")->toPlainText().isEmpty());
    s.form->Memo1DblClick();  // an empty log stays empty
    s.form->Log("first");
    EXPECT_EQ(s.messages(), QStringList{"first"});
}

TEST(Log, MemoShowsLinesAfterTheBatchAndStaysBounded) {
    Shell s;
    s.form->Memo1DblClick();
    const qint64 before = s.form->activityLog().totalAppended();
    const int n = ActivityLog::kMaxLines + ActivityLog::kTrimChunk + 10;
    // In batches the memo takes whole, as the event loop hands them to it.
    auto& log = const_cast<ActivityLog&>(s.form->activityLog());
    for (int i = 0; i < n; ++i) {
        s.form->Log(QString::number(i));
        if (i % ActivityLog::kMaxBatchLines == ActivityLog::kMaxBatchLines - 1) log.flush();
    }
    EXPECT_EQ(int(s.form->activityLog().lines().size()), ActivityLog::kMaxLines);
    EXPECT_TRUE(s.form->activityLog().lines().front().endsWith(
        ": " + QString::number(n - ActivityLog::kMaxLines)));
    EXPECT_EQ(s.form->activityLog().totalAppended() - before, n);
    log.flush();
    // Over the chunk the memo drops its oldest lines down to the model's bound.
    EXPECT_EQ(Find<QPlainTextEdit>(*s.form, "Memo1")->document()->blockCount(),
              ActivityLog::kMaxLines);
    EXPECT_TRUE(Find<QPlainTextEdit>(*s.form, "Memo1")
                    ->document()
                    ->firstBlock()
                    .text()
                    .endsWith(": " + QString::number(n - ActivityLog::kMaxLines)));
    EXPECT_TRUE(Find<QPlainTextEdit>(*s.form, "Memo1")
                    ->document()
                    ->lastBlock()
                    .text()
                    .endsWith(QString::number(n - 1)));
}

TEST(Shell, ControlsCarryTheirNamesAndInitialContents) {
    Shell s;
    TForm1& f = *s.form;
    ShowPage(f, "tsabout");
    ShowPage(f, "tslua");
    for (const char* name :
         {"DevListBox",   "Label6",    "edtDevid",     "btnReadDEVID", "btnDFU",
          "Label10",      "cbbPIN",    "cbbIntype",    "Button1",      "btnReadKeycode",
          "btnSetdef",    "btnReboot", "PageControl1", "Memo1",        "TabSheet1",
          "grpkey",       "edtInput",  "chkCtrl",      "RadioGroup1",  "rgfn",
          "edtHID",       "tsmk",      "rgmm",         "edtmmhid",     "TabSheet2",
          "rgmouse",      "GroupBox3", "rbmovenone",   "rbdownwheel",  "edtdownwheel",
          "TabSheet3",    "edtStr",    "Label2",       "tspc",         "cbbOp",
          "edtpara",      "edtDelay",  "Button3",      "ListBox1",     "btnRun",
          "ProgressBar1", "tsabout",   "Memo2",        "Button2",      "Button4",
          "edtpin",       "tslua",     "SynEdit1",     "btnRunLua",    "chkUdp",
          "edtUdpPort"})
        EXPECT_NE(f.findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(Find<TPageControl>(f, "PageControl1")->count(), 7);
    EXPECT_EQ(Find<TPageControl>(f, "PageControl1")->widget(4), Find<QWidget>(f, "tspc"));
    EXPECT_EQ(Find<QComboBox>(f, "cbbPIN")->count(), 11);
    // The English build replaces these captions (its own test covers them).
    if (padex::CurrentLanguage() == padex::LanguageVariant::Chinese) {
        EXPECT_EQ(Find<QComboBox>(f, "cbbPIN")->currentText(), QStringLiteral("3 P15(脚踏开关)"));
        EXPECT_EQ(Find<TRadioGroup>(f, "rgmm")->itemText(6), QStringLiteral("暂停/播放  "));
    }
    EXPECT_EQ(Find<QComboBox>(f, "cbbIntype")->currentText(), QStringLiteral("下降沿"));
    EXPECT_FALSE(Find<QComboBox>(f, "cbbIntype")->isEnabled());
    // A narrow combo shows the start of its text from the first.
    for (const char* name : {"cbbPIN", "cbbIntype", "cbbOp"})
        EXPECT_EQ(Find<QComboBox>(f, name)->lineEdit()->cursorPosition(), 0) << name;
    EXPECT_EQ(Find<TRadioGroup>(f, "RadioGroup1")->count(), 18);
    EXPECT_EQ(Find<TRadioGroup>(f, "rgfn")->count(), 13);
    EXPECT_EQ(Find<QLineEdit>(f, "edtStr")->maxLength(), 8);
    EXPECT_TRUE(Find<QPushButton>(f, "btnDFU")->isHidden());
    EXPECT_TRUE(Find<QPushButton>(f, "Button2")->isHidden() &&
                Find<QPushButton>(f, "Button4")->isHidden() &&
                Find<QLineEdit>(f, "edtpin")->isHidden());
    EXPECT_EQ(Find<QPlainTextEdit>(f, "Memo2")->document()->blockCount(), 12);
    EXPECT_EQ(Find<QsciScintilla>(f, "SynEdit1")->lines(), 27);
    EXPECT_EQ(Find<QsciScintilla>(f, "SynEdit1")->text(26),
              QStringLiteral("myprint(\"Hello World！\"..(_VERSION))"));
    EXPECT_EQ(Find<QListWidget>(f, "ListBox1")->count(), 4);
    EXPECT_EQ(Find<QListWidget>(f, "ListBox1")->item(3)->text(),
              QStringLiteral("鼠标点击坐标 |333,290|1"));
}

// The script editor's and the support page's controls are made the first time their tab is
// shown, once, and show with it; the handlers build them when they need them.
TEST(Shell, PagesOffTheScreenAtStartAreBuiltWhenFirstShown) {
    Shell s;
    TForm1& f = *s.form;
    for (const char* name : {"SynEdit1", "btnRunLua", "chkAutostart", "Memo2", "Button4"})
        EXPECT_EQ(f.findChild<QWidget*>(name), nullptr) << name;
    f.show();
    ShowPage(f, "tslua");
    QsciScintilla* editor = Find<QsciScintilla>(f, "SynEdit1");
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(Find<QCheckBox>(f, "chkUdp")->isVisible());  // inside its group box
    ShowPage(f, "TabSheet1");
    ShowPage(f, "tslua");
    EXPECT_EQ(f.findChildren<QsciScintilla*>().size(), 1);
    EXPECT_EQ(Find<QsciScintilla>(f, "SynEdit1"), editor);
    ShowPage(f, "tsabout");
    EXPECT_TRUE(Find<QPlainTextEdit>(f, "Memo2")->isVisible());
    EXPECT_TRUE(Find<QPushButton>(f, "Button4")->isHidden());  // the hidden ones stay so
    EXPECT_TRUE(Find<QLineEdit>(f, "edtpin")->isHidden());

    Shell other;  // its script page never shown
    other.form->SetScriptText(QStringLiteral("myprint('run')"));
    other.form->btnRunLuaClick();
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.messages().contains("run"); }));
}

TEST(Shell, TypedComboTextSelectsNoItem) {
    Shell s;
    Find<QComboBox>(*s.form, "cbbPIN")->setEditText("12");
    EXPECT_EQ(TForm1::SelectedIndex(Find<QComboBox>(*s.form, "cbbPIN")), -1);
    Find<QComboBox>(*s.form, "cbbPIN")->setEditText("1 P32");
    EXPECT_EQ(TForm1::SelectedIndex(Find<QComboBox>(*s.form, "cbbPIN")), 0);
}

TEST(Gbk, KindTextsRoundTrip) {
    using padex::GbkToQString;
    using padex::QStringToGbk;
    EXPECT_EQ(QStringToGbk(QStringLiteral("运行程序")), "\xD4\xCB\xD0\xD0\xB3\xCC\xD0\xF2");
    EXPECT_EQ(QStringToGbk(QStringLiteral("按下键盘")), "\xB0\xB4\xCF\xC2\xBC\xFC\xC5\xCC");
    EXPECT_EQ(QStringToGbk(QStringLiteral("鼠标点击坐标")),
              "\xCA\xF3\xB1\xEA\xB5\xE3\xBB\xF7\xD7\xF8\xB1\xEA");
    for (const char* t : {"运行程序", "按下键盘", "鼠标点击坐标", "Hello World！"})
        EXPECT_EQ(GbkToQString(QStringToGbk(QString::fromUtf8(t))), QString::fromUtf8(t));
    // Bytes that are not GBK still show, one replacement per byte that does not decode.
    EXPECT_EQ(GbkToQString("a\xFF"
                           "b"),
              QStringLiteral("a\uFFFDb"));
}

// The language of a start: the option, then the setting, then the locale of messages.
TEST(StartLanguage, OptionThenSettingThenLocale) {
    using padex::LanguageVariant;
    constexpr auto zh = LanguageVariant::Chinese, en = LanguageVariant::English;
    struct Case {
        const char *option, *setting, *locale;
        LanguageVariant expected;
    };
    const Case cases[] = {
        {"", "", "zh_CN.UTF-8", zh},
        {"", "", "zh_TW", zh},
        {"", "", "zh", zh},
        {"", "", "en_US.UTF-8", en},
        {"", "", "de_DE@euro", en},
        {"", "", "C.UTF-8", zh},  // no language named
        {"", "", "POSIX", zh},
        {"", "", "", zh},
        {"", "en", "zh_CN.UTF-8", en},
        {"", "ZH", "en_GB", zh},
        {"", "fr", "en_GB", en},  // a setting naming no variant is passed over
        {"zh", "en", "en_GB", zh},
        {" en ", "zh", "zh_CN", en},
        {"klingon", "", "zh_CN", zh},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseStartLanguage(c.option, c.setting, c.locale), c.expected)
            << c.option << "|" << c.setting << "|" << c.locale;

    const char* argv1[] = {"p", "--read-id", "--language", "en"};
    EXPECT_EQ(LanguageOption(4, const_cast<char**>(argv1)), "en");
    const char* argv2[] = {"p", "--language=zh"};
    EXPECT_EQ(LanguageOption(2, const_cast<char**>(argv2)), "zh");
    const char* argv3[] = {"p", "--language"};
    EXPECT_EQ(LanguageOption(2, const_cast<char**>(argv3)), "");
    const char* argv4[] = {"p", "--languages=en"};
    EXPECT_EQ(LanguageOption(2, const_cast<char**>(argv4)), "");
}

#ifndef _WIN32  // there the entry is a value of the user's Run key
// The check box writes and removes the session's autostart entry, and shows what is so when
// the entry cannot be written.
TEST(Shell, AutostartBoxWritesAndRemovesTheEntry) {
    QTemporaryDir config;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QString entry = config.path() + "/autostart/" + ProgramName() + ".desktop";
    {
        Shell s;
        ShowPage(*s.form, "tslua");
        QCheckBox* box = Find<QCheckBox>(*s.form, "chkAutostart");
        EXPECT_FALSE(box->isChecked());
        box->click();
        EXPECT_TRUE(box->isChecked());
        ASSERT_TRUE(QFile::exists(entry));
        EXPECT_TRUE(s.messages().last().endsWith(entry)) << s.messages().last().toStdString();
    }
    {
        Shell s;  // a later start shows the entry that is there
        ShowPage(*s.form, "tslua");
        EXPECT_TRUE(Find<QCheckBox>(*s.form, "chkAutostart")->isChecked());
        Find<QCheckBox>(*s.form, "chkAutostart")->click();
        EXPECT_FALSE(QFile::exists(entry));
        QDir(config.path() + "/autostart").removeRecursively();
        QFile blocker(config.path() + "/autostart");  // a file where the folder would be
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Find<QCheckBox>(*s.form, "chkAutostart")->click();
        EXPECT_FALSE(Find<QCheckBox>(*s.form, "chkAutostart")->isChecked());
        EXPECT_TRUE(s.messages().last().startsWith(
            padex::test::Shown("无法更改自动启动项：", "Could not change the autostart entry: ")));
    }
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}
#endif
