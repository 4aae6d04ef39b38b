// The runner: line interpretation on the fake desktop, the delay rule, and the worker threads
// with their log and shutdown.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <mutex>
#include <thread>

#include "base/Gbk.h"
#include "ops/Runner.h"
#include "platform/fake/FakeDesktop.h"
#include "tests/support/Language.h"
#include "tests/support/SpinUntil.h"

using namespace padex;
using namespace padex::ops;
using padex::platform::FakeDesktop;
using Texts = std::vector<std::string>;

namespace {

std::string Gbk(const std::string& utf8) { return Utf8ToGbk(utf8); }

// The runner's own words in the language shown; the script's lines stay as written.
std::string NotDone(const std::string& action, const std::string& reason = "") {
    std::string text = action + test::ShownUtf8(" 未执行", " not performed");
    if (!reason.empty()) text += test::ShownUtf8("：", ": ") + reason;
    return text;
}
std::string NotStarted(const std::string& reason) {
    return test::ShownUtf8("程序未启动：", "Program not started: ") + reason;
}

// Runs a script on the fake desktop with a log and sleeps that only record; timeline holds
// log lines, desktop calls and sleeps in the order they came.
struct Recorded {
    FakeDesktop desktop;
    Texts log;
    std::vector<long long> sleeps;
    Texts timeline;

    void run(const std::string& scriptUtf8, const std::string& separator = ".") {
        RunSteps steps;
        steps.desktop = &desktop;
        steps.decimalSeparator = separator;
        desktop.setOnCall([this](const auto& call) { timeline.push_back(call.text()); });
        steps.log = [this](const QString& t) {
            log.push_back(t.toStdString());
            timeline.push_back(t.toStdString());
            return true;
        };
        steps.sleep = [this](long long ms, RunClock::time_point) {
            sleeps.push_back(ms);
            timeline.push_back("sleep(" + std::to_string(ms) + ")");
            return true;
        };
        RunOperationScript(Gbk(scriptUtf8), steps);
    }
};

using padex::test::SpinUntil;

// The log the workers append to, from their own threads.
struct SharedLog : padex::ActivityLogSink {
    mutable std::mutex mutex;
    Texts lines;
    void log(const QString& t) override {
        std::lock_guard lock(mutex);
        lines.push_back(t.toStdString());
    }
    SharedLog& sink() { return *this; }
    Texts get() const {
        std::lock_guard lock(mutex);
        return lines;
    }
    int count(const std::string& line) const {
        const Texts l = get();
        return int(std::count(l.begin(), l.end(), line));
    }
};

}  // namespace

TEST(Runner, TheFourInitialLines) {
    Recorded r;
    r.run(
        "运行程序 |notepad|2\r\n按下键盘 |a|1\r\n按下键盘 |[ENTER]|1\r\n鼠标点击坐标 "
        "|333,290|1\r\n");
    EXPECT_EQ(r.log, (Texts{"开始运行：共4 条指令", "运行程序 |notepad|2", "延时2000毫秒",
                            "按下键盘 |a|1", "键盘按下。。65", "延时1000毫秒",
                            "按下键盘 |[ENTER]|1", "键盘按下。。13", "延时1000毫秒",
                            "鼠标点击坐标 |333,290|1", "333,290", "延时1000毫秒", "运行结束"}));
    EXPECT_EQ(r.desktop.callTexts(),
              (Texts{"startProgram(notepad)", "keyDown(65)", "keyUp(65)", "keyDown(13)",
                     "keyUp(13)", "setCursorPos(333,290)", "leftDown", "leftUp"}));
    EXPECT_EQ(r.sleeps, (std::vector<long long>{2000, 20, 1000, 20, 1000, 10, 1000}));
    // Each line is logged before its action, the key line comes while the key is down and
    // before its hold, the coordinates while the button is down (once the desktop took the
    // move and the press), the delay line before its pause.
    EXPECT_EQ(r.timeline, (Texts{"开始运行：共4 条指令",
                                 "运行程序 |notepad|2",
                                 "startProgram(notepad)",
                                 "延时2000毫秒",
                                 "sleep(2000)",
                                 "按下键盘 |a|1",
                                 "keyDown(65)",
                                 "键盘按下。。65",
                                 "sleep(20)",
                                 "keyUp(65)",
                                 "延时1000毫秒",
                                 "sleep(1000)",
                                 "按下键盘 |[ENTER]|1",
                                 "keyDown(13)",
                                 "键盘按下。。13",
                                 "sleep(20)",
                                 "keyUp(13)",
                                 "延时1000毫秒",
                                 "sleep(1000)",
                                 "鼠标点击坐标 |333,290|1",
                                 "setCursorPos(333,290)",
                                 "leftDown",
                                 "333,290",
                                 "sleep(10)",
                                 "leftUp",
                                 "延时1000毫秒",
                                 "sleep(1000)",
                                 "运行结束"}));
}

// A desktop that starts programs but cannot inject keys or clicks (no display).
class NoInputDesktop : public FakeDesktop {
public:
    bool injectsInput() const override { return false; }
};

TEST(Runner, WhereKeysAndClicksCannotBePerformedTheRunSaysSoOnceAndStillStartsPrograms) {
    NoInputDesktop desktop;
    Texts log;
    RunSteps steps;
    steps.desktop = &desktop;
    steps.log = [&](const QString& t) { return log.push_back(t.toStdString()), true; };
    steps.sleep = [](long long, RunClock::time_point) { return true; };
    RunOperationScript(Gbk("按下键盘 |a|0\r\n运行程序 |notepad|0\r\n鼠标点击坐标 |333,290|0\r\n"
                           "按下键盘 |[ENTER]|0\r\n"),
                       steps);
    const std::string skipped = InputNotPerformedText().toStdString();
    EXPECT_EQ(log, (Texts{"开始运行：共4 条指令", "按下键盘 |a|0", skipped, "运行程序 |notepad|0",
                          "鼠标点击坐标 |333,290|0", "按下键盘 |[ENTER]|0", "运行结束"}));
    EXPECT_EQ(desktop.callTexts(), Texts{"startProgram(notepad)"});
}

// An action the desktop did not perform is logged as not performed, never as done: the reason
// once per run, and a click whose move was refused presses no button.
TEST(Runner, ActionsNotPerformedAreLoggedSoWithTheirReasonOncePerRun) {
    using Kind = padex::platform::DesktopCall::Kind;
    const auto no = [](const char* why) { return padex::platform::NotPerformed(why); };
    struct Case {
        const char* name;
        Kind refused;
        const char* reason;
        Texts log;
        Texts calls;
    };
    const char* script =
        "按下键盘 |a|0\r\n鼠标点击坐标 |1380,100|0\r\n按下键盘 |b|0\r\n"
        "鼠标点击坐标 |5,6|0\r\n";
    const Texts lines{"按下键盘 |a|0", "鼠标点击坐标 |1380,100|0", "按下键盘 |b|0",
                      "鼠标点击坐标 |5,6|0"};
    const Case cases[] = {
        {"key refused",
         Kind::KeyDown,
         "no keyboard",
         {lines[0], NotDone("键盘按下。。65", "no keyboard"), lines[1], "1380,100", lines[2],
          NotDone("键盘按下。。66"), lines[3], "5,6"},
         {"keyDown(65)", "setCursorPos(1380,100)", "leftDown", "leftUp", "keyDown(66)",
          "setCursorPos(5,6)", "leftDown", "leftUp"}},
        {"move refused",
         Kind::SetCursorPos,
         "on no screen",
         {lines[0], "键盘按下。。65", lines[1], NotDone("1380,100", "on no screen"), lines[2],
          "键盘按下。。66", lines[3], NotDone("5,6")},
         {"keyDown(65)", "keyUp(65)", "setCursorPos(1380,100)", "keyDown(66)", "keyUp(66)",
          "setCursorPos(5,6)"}},
        {"button refused",
         Kind::LeftDown,
         "no pointer",
         {lines[0], "键盘按下。。65", lines[1], NotDone("1380,100", "no pointer"), lines[2],
          "键盘按下。。66", lines[3], NotDone("5,6")},
         {"keyDown(65)", "keyUp(65)", "setCursorPos(1380,100)", "leftDown", "keyDown(66)",
          "keyUp(66)", "setCursorPos(5,6)", "leftDown"}},
    };
    for (const Case& c : cases) {
        Recorded r;
        r.desktop.setOutcome(c.refused, no(c.reason));
        r.run(script);
        Texts expected{"开始运行：共4 条指令"};
        expected.insert(expected.end(), c.log.begin(), c.log.end());
        expected.push_back("运行结束");
        EXPECT_EQ(r.log, expected) << c.name;
        EXPECT_EQ(r.desktop.callTexts(), c.calls) << c.name;
    }
}

// A program that does not start says why, on every line, and the run goes on.
TEST(Runner, ProgramThatDoesNotStartLogsItsReasonAndTheRunGoesOn) {
    Recorded r;
    r.desktop.setOutcome(padex::platform::DesktopCall::Kind::StartProgram,
                         padex::platform::NotPerformed("program not found: nosuch"));
    r.run("运行程序 |nosuch|0\r\n运行程序 |nosuch|0\r\n按下键盘 |a|0\r\n");
    EXPECT_EQ(r.log, (Texts{"开始运行：共3 条指令", "运行程序 |nosuch|0",
                            NotStarted("program not found: nosuch"), "运行程序 |nosuch|0",
                            NotStarted("program not found: nosuch"), "按下键盘 |a|0",
                            "键盘按下。。65", "运行结束"}));
}

// A desktop that refuses with ever new reasons: the run remembers a bounded number of them.
TEST(Runner, ReasonsRememberedPerRunAreBounded) {
    RunSteps steps;
    for (int i = 0; i < 1000; ++i)
        NotPerformedText(QStringLiteral("x"), "reason " + std::to_string(i), steps);
    EXPECT_EQ(steps.reasonsNoted.size(), RunSteps::kMaxReasonsNoted);
    EXPECT_EQ(NotPerformedText(QStringLiteral("x"), "reason 0", steps).toStdString(), NotDone("x"));
    EXPECT_EQ(NotPerformedText(QStringLiteral("x"), "reason 999", steps).toStdString(),
              NotDone("x", "reason 999"));
}

TEST(Runner, EmptyScript) {
    Recorded r;
    r.run("");
    EXPECT_EQ(r.log, (Texts{"开始运行：共0 条指令", "运行结束"}));
    EXPECT_TRUE(r.desktop.callTexts().empty());
}

TEST(Runner, KeyCodes) {
    FakeDesktop d;
    const std::pair<const char*, int> cases[] = {
        {"[ENTER]", 0x0D}, {"[enter]", 0x0D},   {"[F10]", 0x79},    {"[f12]", 0x7B},
        {"[F1]", 0x70},    {"[F13]", 0x70},     {"[PageUp]", 0x26}, {"[Backspace]", 0x20},
        {"[Shift]", 0},    {"[numlock]", 0x90}, {"[ctrl]", 0xA2},   {"[Alt]", 0xA4},
        {"]esc[", 0x1B},   {"[tab", 219},  // one bracket alone: the key of "[" itself
        {"abc", 65},       {"A", 321},          {"1", 49},          {"\x80", 0},
        {"", 0},
    };
    for (auto [param, code] : cases) EXPECT_EQ(KeyCode(param, d), code) << param;
    // A lookup answer with shift state logs the whole code and presses the low byte alone.
    d.setVkKeyScan([](uint8_t) { return int16_t(0x0241); });
    EXPECT_EQ(KeyCode("x", d), 0x241);
}

TEST(Runner, Lines) {
    const struct {
        const char* script;
        Texts log;  // after the line itself
        Texts calls;
    } cases[] = {
        {"按下键盘 |A|0", {"键盘按下。。321"}, {"keyDown(65)", "keyUp(65)"}},
        {"按下键盘 |[Shift]|1", {"延时1000毫秒"}, {}},
        {"按下键盘 ||0", {}, {}},  // byte 0 would be Shift+Ctrl+2: an empty parameter is no key
        {"鼠标点击坐标 |1,2,3|0", {"1,2"}, {"setCursorPos(1,2)", "leftDown", "leftUp"}},
        {"鼠标点击坐标 |a,b|0", {"0,0"}, {"setCursorPos(0,0)", "leftDown", "leftUp"}},
        {"鼠标点击坐标 |-5,+7x|0", {"-5,7"}, {"setCursorPos(-5,7)", "leftDown", "leftUp"}},
        {"鼠标点击坐标 |100|1", {"延时1000毫秒"}, {}},
        {"鼠标点击坐标 |100, 200|1",
         {"100,0", "延时200000毫秒"},
         {"setCursorPos(100,0)", "leftDown", "leftUp"}},
        {"运行程序 |\"c:\\Program Files\\app.exe\"|0",
         {},
         {"startProgram(c:\\Program Files\\app.exe)"}},
        {"他运行程序呢 |notepad|0", {}, {"startProgram(notepad)"}},  // the kind anywhere
        {"鼠标点击坐标按下键盘 |1,2|0",  // the key press is tested before the click
         {"键盘按下。。49"},
         {"keyDown(49)", "keyUp(49)"}},
        {"按下键盘运行程序 |a|0", {}, {"startProgram(a)"}},  // program start tested first
        {"按下键盘 |a", {"无法解析指令：按下键盘 |a"}, {}},  // two fields: no kind
        {"foo |x|0.7", {"无法解析指令：foo |x|0.7", "延时699毫秒"}, {}},
        {"abc", {"无法解析指令：abc"}, {}},
        {"按下键盘 |[F1]|-1", {"键盘按下。。112"}, {"keyDown(112)", "keyUp(112)"}},
        {"按下键盘 |[F1]|0.0001", {"键盘按下。。112", "延时0毫秒"}, {"keyDown(112)", "keyUp(112)"}},
        {"运行程序 |x|1e7", {"延时10000000000毫秒"}, {"startProgram(x)"}},  // past 32 bits
    };
    for (const auto& c : cases) {
        Recorded r;
        r.run(c.script);
        Texts log = {"开始运行：共1 条指令", c.script};
        log.insert(log.end(), c.log.begin(), c.log.end());
        log.push_back("运行结束");
        EXPECT_EQ(r.log, log) << c.script;
        EXPECT_EQ(r.desktop.callTexts(), c.calls) << c.script;
    }
}

TEST(Runner, ADelayThatDoesNotConvertEndsTheRunBeforeTheLinesAction) {
    for (const char* bad :
         {"运行程序 |notepad c:\\a.txt|1", "运行程序 |c:\\Program Files\\app.exe|1", "按下键盘 |a|",
          "按下键盘 |a|x"}) {
        Recorded r;
        r.run(std::string(bad) + "\r\n按下键盘 |a|0\r\n");
        EXPECT_EQ(r.log, (Texts{"开始运行：共2 条指令", bad})) << bad;
        EXPECT_TRUE(r.desktop.callTexts().empty()) << bad;
    }
}

TEST(Runner, LinesOfAnotherEncodingAreNotRecognised) {
    const std::string utf8 = "运行程序 |notepad|0";
    RunSteps steps;
    FakeDesktop d;
    Texts log;
    steps.desktop = &d;
    steps.log = [&](const QString& t) {
        log.push_back(t.toStdString());
        return true;
    };
    steps.sleep = [](long long, RunClock::time_point) { return true; };
    RunOperationScript(utf8, steps);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], "无法解析指令：" + log[1]);
    EXPECT_TRUE(d.callTexts().empty());
}

TEST(Delay, ConversionTable) {
    const std::pair<const char*, long long> ok[] = {
        {"0.7", 699}, {"2.3", 2299}, {"1.5", 1500},    {"0.0001", 0},   {"1", 1000},
        {"+2", 2000}, {"-1", -1000}, {"1e3", 1000000}, {"2.5E-1", 250}, {"25e-2", 250},
        {".5", 500},  {"5.", 5000},  {"1e-400", 0},    {"0", 0},
    };
    for (auto [text, ms] : ok) {
        const auto f = ParseDelay(text, ".");
        ASSERT_TRUE(f) << text;
        EXPECT_EQ(DelayMilliseconds(*f), ms) << text;
    }
    for (const char* text : {"", "abc", "1,5", ".", "-", "e5", "1e", "1e+", "0x10", "inf", "nan",
                             " 1", "1 ", "1.5.2", "--1", "1_000", "1e400", "1.5f", "١"})
        EXPECT_FALSE(ParseDelay(text, ".")) << text;
    // The locale's separator, whatever it is, and no other.
    EXPECT_EQ(DelayMilliseconds(*ParseDelay("1,5", ",")), 1500);
    EXPECT_FALSE(ParseDelay("1.5", ","));
    EXPECT_EQ(DelayMilliseconds(3.4e38f), LLONG_MAX);
}

TEST(StopSignal, SleepsUntilStoppedThenNoMore) {
    StopSignal s;
    EXPECT_TRUE(s.sleepFor(0));
    EXPECT_TRUE(s.sleepFor(1));
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        s.stop();
    });
    EXPECT_FALSE(s.sleepFor(LLONG_MAX));  // would overflow any clock: waits for the stop
    stopper.join();
    EXPECT_FALSE(s.sleepFor(100000));
}

TEST(StopSignal, APauseCountsFromItsStart) {
    StopSignal s;
    // The deadline is long past: no wait at all (a pause counted from now would last an hour).
    EXPECT_TRUE(s.sleepFrom(RunClock::now() - std::chrono::hours(2), 3'600'000));
}

class Runs : public ::testing::Test {
protected:
    SharedLog log;
    FakeDesktop desktop;
    std::unique_ptr<RunRegistry> registry = std::make_unique<RunRegistry>(log.sink(), &desktop);

    void start(const std::string& scriptUtf8) {
        OperationRun* run = registry->Create();
        ASSERT_NE(run, nullptr);
        run->SetScript(Gbk(scriptUtf8));
        run->Resume();
    }
    void TearDown() override {
        registry.reset();
        EXPECT_EQ(OperationRun::LiveCount(), 0);
    }
};

TEST_F(Runs, EachLogLineIsInTheLogBeforeTheNextStep) {
    std::vector<size_t> logSizeAtCall;
    desktop.setOnCall([&](const auto&) { logSizeAtCall.push_back(log.get().size()); });
    start("按下键盘 |a|0\r\n鼠标点击坐标 |1,2|0\r\n");
    ASSERT_TRUE(SpinUntil([&] { return log.count("运行结束") == 1; }));
    EXPECT_EQ(log.get(), (Texts{"开始运行：共2 条指令", "按下键盘 |a|0", "键盘按下。。65",
                                "鼠标点击坐标 |1,2|0", "1,2", "运行结束"}));
    // keyDown after the line, keyUp after the key line, the move and press after the click's
    // line, the release after its coordinates.
    EXPECT_EQ(logSizeAtCall, (std::vector<size_t>{2, 3, 4, 4, 5}));
    ASSERT_TRUE(SpinUntil([&] { return registry->liveRuns() == 0; }));  // the run is freed
}

TEST_F(Runs, TwoRunsInterleave) {
    start("按下键盘 |a|0.3\r\n按下键盘 |a|0.3\r\n");
    start("按下键盘 |b|0.3\r\n按下键盘 |b|0.3\r\n");
    ASSERT_TRUE(SpinUntil([&] { return log.count("运行结束") == 2; }));
    const Texts l = log.get();
    const auto firstEnd = std::find(l.begin(), l.end(), "运行结束");
    EXPECT_EQ(std::count(l.begin(), firstEnd, "开始运行：共2 条指令"), 2);
    EXPECT_EQ(log.count("键盘按下。。65"), 2);
    EXPECT_EQ(log.count("键盘按下。。66"), 2);
}

TEST_F(Runs, ShutdownWakesALongSleep) {
    start("按下键盘 |a|100\r\n按下键盘 |b|0\r\n");
    ASSERT_TRUE(SpinUntil([&] { return log.count("延时100000毫秒") == 1; }));
    registry.reset();  // returns at once rather than after 100 s
    EXPECT_EQ(OperationRun::LiveCount(), 0);
    EXPECT_EQ(desktop.callTexts(), (Texts{"keyDown(65)", "keyUp(65)"}));
    EXPECT_EQ(log.count("运行结束"), 0);
}

TEST_F(Runs, ShutdownDuringAKeyPressLetsTheKeyUp) {
    start("按下键盘 |a|0\r\n按下键盘 |b|0\r\n");
    // Shut down while the key is down: the worker holds it.
    ASSERT_TRUE(SpinUntil([&] { return desktop.callCount() >= 1; }));
    registry.reset();
    EXPECT_EQ(OperationRun::LiveCount(), 0);
    EXPECT_EQ(desktop.callTexts(), (Texts{"keyDown(65)", "keyUp(65)"}));
    EXPECT_EQ(log.count("运行结束"), 0);
}

TEST_F(Runs, ShutdownRightAfterTheStartLeavesNoKeyDown) {
    start("按下键盘 |a|0\r\n按下键盘 |b|0\r\n");
    registry.reset();
    EXPECT_EQ(OperationRun::LiveCount(), 0);
    const Texts calls = desktop.callTexts();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "keyDown(65)"),
              std::count(calls.begin(), calls.end(), "keyUp(65)"));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "keyDown(66)"),
              std::count(calls.begin(), calls.end(), "keyUp(66)"));
}

TEST_F(Runs, WithoutADesktopLinesAreLoggedOnly) {
    registry = std::make_unique<RunRegistry>(log.sink(), nullptr);
    start("按下键盘 |[ENTER]|0\r\n运行程序 |x|0\r\n鼠标点击坐标 |1,2|0\r\n");
    ASSERT_TRUE(SpinUntil([&] { return log.count("运行结束") == 1; }));
    // No key or click is claimed; the run says once that they were not performed.
    EXPECT_EQ(log.count("键盘按下。。13"), 0);
    EXPECT_EQ(log.count("1,2"), 0);
    EXPECT_EQ(log.count(InputNotPerformedText().toStdString()), 1);
    EXPECT_TRUE(desktop.callTexts().empty());
}

TEST_F(Runs, AtMostMaxRunsAliveAndEachEndedOneFreesItsWorker) {
    registry = std::make_unique<RunRegistry>(log.sink(), &desktop, 3);
    // A bouncing board: far more requests than workers while the first runs sleep.
    int refused = 0;
    for (int i = 0; i < 3000; ++i) {
        OperationRun* run = registry->Create();
        if (!run) {
            ++refused;
            continue;
        }
        run->SetScript(Gbk("按下键盘 |a|100\r\n"));
        run->Resume();
    }
    EXPECT_EQ(refused, 2997);
    EXPECT_EQ(registry->liveRuns(), 3);
    EXPECT_EQ(OperationRun::LiveCount(), 3);
    ASSERT_TRUE(SpinUntil([&] { return log.count("延时100000毫秒") == 3; }));

    registry->StopAll();  // the owner's abort: the runs end, the workers stay
    ASSERT_TRUE(SpinUntil([&] { return registry->liveRuns() == 0; }));
    EXPECT_EQ(log.count("运行结束"), 0);
    for (int i = 0; i < 3; ++i) start("按下键盘 |b|0\r\n");
    ASSERT_TRUE(SpinUntil([&] { return log.count("运行结束") == 3; }));
    Texts calls = desktop.callTexts();
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (Texts{"keyDown(65)", "keyDown(65)", "keyDown(65)", "keyDown(66)",
                            "keyDown(66)", "keyDown(66)", "keyUp(65)", "keyUp(65)", "keyUp(65)",
                            "keyUp(66)", "keyUp(66)", "keyUp(66)"}));
}

TEST_F(Runs, ShutDownMakesNoFurtherRun) {
    registry->Shutdown();
    EXPECT_EQ(registry->Create(), nullptr);
}
