// The script host: one fresh state per run, the four host functions and the raw HID report
// command, driven through a recording set of services (nothing sleeps for real).
#include <gtest/gtest.h>

#include "app/InitialTexts.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/Gbk.h"
#include "script/LuaHost.h"
#include "tests/support/LineLog.h"

using padex::Utf8ToGbk;
using padex::script::LuaHostServices;
using padex::script::LuaRunResult;
using padex::script::RunLuaScript;

namespace {

using Bytes = std::vector<uint8_t>;

// Everything a run did, in order: "log:<text>", "box:<caption>|<text>", "msg:<text>",
// "send", "pump", "sleep:<ms>". Texts are GBK bytes.
struct Recorder {
    std::vector<std::string> events;
    std::vector<Bytes> reports;
    std::function<void()> onPump;  // what a served window message does
    LuaHostServices services() {
        LuaHostServices s;
        s.log = padex::test::LogTo(
            [this](const QString& t) { events.push_back("log:" + padex::QStringToGbk(t)); });
        s.messageBox = [this](std::string_view c, std::string_view t) {
            events.push_back("box:" + std::string(c) + "|" + std::string(t));
        };
        s.showMessage = [this](std::string_view t) { events.push_back("msg:" + std::string(t)); };
        s.sendReport = [this](const uint8_t* r, int n) {
            events.push_back("send");
            reports.emplace_back(r, r + n);
        };
        s.processEvents = [this] {
            events.push_back("pump");
            if (onPump) onPump();
        };
        s.sleepMs = [this](int32_t ms) { events.push_back("sleep:" + std::to_string(ms)); };
        return s;
    }
    LuaRunResult run(std::string_view script) {
        const LuaHostServices s = services();
        return RunLuaScript(script, s);
    }
};

Bytes Payload(std::initializer_list<uint8_t> head) {
    Bytes b(head);
    b.resize(64, 0);
    return b;
}

const std::string kWrongLength = Utf8ToGbk("HID长度不正确！");
const std::string kKeyA = "\"00 00 04 00 00 00 00 00 \"";

}  // namespace

TEST(LuaHid, PayloadsAndRejections) {
    struct Case {
        std::string call;
        std::vector<std::string> logs;
        std::optional<Bytes> payload;
    };
    const Case cases[] = {
        {"hid(\"KEYBOARD\"," + kKeyA + ",false)",
         {},
         Payload({0x2E, 0x0B, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 4})},
        {"hid(\"MOUSE\",\"01 00 00 00\",true)",
         {"bAutoRelease"},
         Payload({0x2E, 0x0B, 0, 0, 1, 0, 0, 0, 2, 4, 1, 0, 0, 0})},
        {"hid(\"MOUSE\",\"01 00 00\",true)", {"bAutoRelease", kWrongLength}, std::nullopt},
        {"hid(\"keyboard\"," + kKeyA + ",false)", {}, std::nullopt},
        {"hid(\"MEDIAKB\",\"E9 00 00 00 00 00 00 00\")",
         {},
         Payload({0x2E, 0x0B, 0, 0, 0, 0, 0, 0, 8, 8, 0xE9})},
        // A later word wins: MOUSE over KEYBOARD, MEDIAKB over KEYBOARD.
        {"hid(\"KEYBOARD MOUSE\",\"01 02 03 04\")",
         {},
         Payload({0x2E, 0x0B, 0, 0, 0, 0, 0, 0, 2, 4, 1, 2, 3, 4})},
        {"hid(\"KEYBOARD+MEDIAKB\",\"01 02 03 04\")", {kWrongLength}, std::nullopt},
        {"hid(\"MEDIAKB|KEYBOARD\",\"01 02 03 04 05 06 07 08\")",
         {},
         Payload({0x2E, 0x0B, 0, 0, 0, 0, 0, 0, 8, 8, 1, 2, 3, 4, 5, 6, 7, 8})},
        // 0 and any string are true in Lua; nil and a missing flag are false.
        {"hid(\"KEYBOARD\"," + kKeyA + ",0)",
         {"bAutoRelease"},
         Payload({0x2E, 0x0B, 0, 0, 1, 0, 0, 0, 0, 8, 0, 0, 4})},
        {"hid(\"KEYBOARD\"," + kKeyA + ",nil)",
         {},
         Payload({0x2E, 0x0B, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 4})},
        // No kind text at all: silent; no hex text: zero bytes, a wrong length.
        {"hid()", {}, std::nullopt},
        {"hid({}, " + kKeyA + ", true)", {"bAutoRelease"}, std::nullopt},
        {"hid(\"MOUSE\")", {kWrongLength}, std::nullopt},
        // More pairs than the 32-byte scratch holds: rejected, nothing stored past it.
        {"hid(\"MOUSE\",string.rep(\"AB \", 40))", {kWrongLength}, std::nullopt},
        {"hid(\"MOUSE\",string.rep(\"AB\", 33))", {kWrongLength}, std::nullopt},
        // Text counts up to its first zero byte.
        {"hid(\"MOUSE\",\"01 02\\0 03 04\")", {kWrongLength}, std::nullopt},
        {"hid(\"MOU\\0SE\",\"01 02 03 04\")", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        Recorder r;
        const LuaRunResult result = r.run(c.call + "\nmyprint('after')");
        ASSERT_TRUE(result.ok) << c.call << ": " << result.error;
        std::vector<std::string> expected;
        for (const std::string& l : c.logs) expected.push_back("log:" + l);
        if (c.payload) expected.push_back("send");
        expected.push_back("log:after");  // the script goes on in every case
        EXPECT_EQ(r.events, expected) << c.call;
        if (c.payload) {
            ASSERT_EQ(r.reports.size(), 1u) << c.call;
            EXPECT_EQ(r.reports[0], *c.payload) << c.call;
        }
    }
}

TEST(LuaSleep, ConvertsTruncatesAndPumpsAboveOneHundred) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"sleep(100)", {"sleep:100"}},
        {"sleep(101)", {"pump", "sleep:101"}},
        {"sleep(2.9)", {"sleep:2"}},
        {"sleep(-0.5)", {"sleep:0"}},
        {"sleep(\"500\")", {"pump", "sleep:500"}},
        {"sleep(\"0x10\")", {"sleep:16"}},
        {"sleep()", {"sleep:0"}},
        {"sleep(\"abc\")", {"sleep:0"}},
        {"sleep({})", {"sleep:0"}},
        {"sleep(-5000)", {"sleep:0"}},
        {"sleep(0/0)", {"sleep:0"}},
        {"sleep(1e12)", {"pump", "sleep:2147483647"}},
        {"sleep(math.huge)", {"pump", "sleep:2147483647"}},
    };
    for (const auto& [call, expected] : cases) {
        Recorder r;
        ASSERT_TRUE(r.run(call).ok) << call;
        EXPECT_EQ(r.events, expected) << call;
    }
}

TEST(LuaText, MyPrintAndMsgBoxTakeTextUpToItsFirstZero) {
    Recorder r;
    ASSERT_TRUE(r.run("myprint(42) myprint() myprint({}) myprint('ab\\0cd') myprint(1.5)\n"
                      "MsgBox('hi') MsgBox() MsgBox(7)")
                    .ok);
    EXPECT_EQ(r.events,
              (std::vector<std::string>{"log:42", "log:", "log:", "log:ab", "log:1.5",
                                        "box:LuaTest|hi", "box:LuaTest|", "box:LuaTest|7"}));
}

TEST(LuaRun, EmptyScriptDoesNothing) {
    Recorder r;
    EXPECT_TRUE(r.run("").ok);
    EXPECT_TRUE(r.run(std::string_view("\0myprint('x')", 13)).ok);  // ends at its first zero
    EXPECT_TRUE(r.events.empty());
}

TEST(LuaRun, SyntaxErrorNamesTheLineAndRunsNothing) {
    Recorder r;
    testing::internal::CaptureStderr();
    const LuaRunResult result = r.run("myprint('a')\r\n\r\nx = = 1\r\nmyprint('b')\r\n");
    const std::string stderrText = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(result.ok);
    EXPECT_EQ(result.error.rfind("[string \"line\"]:3:", 0), 0u) << result.error;
    EXPECT_EQ(stderrText, result.error);  // as it is, no line end added
    // Nothing ran, so there is no traceback.
    EXPECT_EQ(result.traceback, "");
    EXPECT_EQ(r.events, (std::vector<std::string>{"log:" + result.error, "msg:" + result.error}));
}

TEST(LuaRun, RuntimeErrorKeepsWhatWasDone) {
    Recorder r;
    testing::internal::CaptureStderr();
    const LuaRunResult result =
        r.run("hid('KEYBOARD'," + kKeyA + ")\nmyprint('a')\nerror('boom')\nmyprint('b')");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.error, "[string \"line\"]:3: boom");
    const std::string traceback =
        "stack traceback:\n\t[C]: in function 'error'\n\t[string \"line\"]:3: in main chunk";
    EXPECT_EQ(result.traceback, traceback);
    // The error and its traceback in the log, a line each, then in the box.
    EXPECT_EQ(r.events,
              (std::vector<std::string>{"send", "log:a", "log:" + result.error,
                                        "log:stack traceback:", "log:\t[C]: in function 'error'",
                                        "log:\t[string \"line\"]:3: in main chunk",
                                        "msg:" + result.error + "\n" + traceback}));

    // An error value that is neither text nor number shows an empty message: the traceback
    // alone.
    Recorder t;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(t.run("error({})").ok);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(t.events,
              (std::vector<std::string>{"log:stack traceback:", "log:\t[C]: in function 'error'",
                                        "log:\t[string \"line\"]:1: in main chunk",
                                        "msg:stack traceback:\n\t[C]: in function 'error'\n"
                                        "\t[string \"line\"]:1: in main chunk"}));
}

TEST(LuaRun, AnErrorThreeCallsDeepShowsEveryCallInItsTraceback) {
    Recorder r;
    testing::internal::CaptureStderr();
    const LuaRunResult result = r.run(
        "local function c() error('deep') end\n"
        "local function b() c() end\n"
        "local function a() b() end\n"
        "a()\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), result.error);  // stderr: no traceback
    EXPECT_EQ(result.error, "[string \"line\"]:1: deep");
    const std::vector<std::string> levels = {
        "log:stack traceback:",
        "log:\t[C]: in function 'error'",
        "log:\t[string \"line\"]:1: in upvalue 'c'",
        "log:\t[string \"line\"]:2: in upvalue 'b'",
        "log:\t[string \"line\"]:3: in local 'a'",
        "log:\t[string \"line\"]:4: in main chunk",
    };
    std::vector<std::string> expected = {"log:" + result.error};
    expected.insert(expected.end(), levels.begin(), levels.end());
    ASSERT_EQ(r.events.size(), expected.size() + 1) << ::testing::PrintToString(r.events);
    EXPECT_EQ(std::vector<std::string>(r.events.begin(), r.events.end() - 1), expected);
    EXPECT_EQ(r.events.back(), "msg:" + result.error + "\n" + result.traceback);

    // A script's own pcall keeps its error to itself: no traceback anywhere.
    Recorder caught;
    EXPECT_TRUE(caught.run("local ok = pcall(function() error('x') end) myprint(tostring(ok))").ok);
    EXPECT_EQ(caught.events, std::vector<std::string>{"log:false"});
}

TEST(LuaRun, AHostFailureStopsTheScriptCleanly) {
    // The error unwinds through hid's Lua caller and a host function; under ASan this also
    // shows that nothing of the C++ side leaks or is skipped.
    Recorder r;
    LuaHostServices s = r.services();
    s.sendReport = [](const uint8_t*, int) { throw std::runtime_error("board gone"); };
    testing::internal::CaptureStderr();
    const LuaRunResult result =
        RunLuaScript("local function press() hid('KEYBOARD'," + kKeyA +
                         ") end\n"
                         "local ok, e = pcall(press) myprint(tostring(ok) .. ' ' .. e)\n"
                         "press() myprint('not reached')",
                     s);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.error, "[string \"line\"]:1: board gone");
    // The host function that failed heads the traceback.
    EXPECT_EQ(result.traceback,
              "stack traceback:\n\t[C]: in function 'hid'\n\t[string \"line\"]:1: in local "
              "'press'\n\t[string \"line\"]:3: in main chunk");
    ASSERT_GE(r.events.size(), 2u);
    EXPECT_EQ(r.events[0], "log:false [string \"line\"]:1: board gone");
    EXPECT_EQ(r.events[1], "log:" + result.error);
    EXPECT_EQ(r.events.back(), "msg:" + result.error + "\n" + result.traceback);
}

TEST(LuaRun, BinaryChunkIsRefused) {
    Recorder r;
    testing::internal::CaptureStderr();
    const LuaRunResult result = r.run("\x1bLuaT\x01garbage");
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(result.ok);
    EXPECT_NE(result.error.find("binary chunk"), std::string::npos) << result.error;
}

TEST(LuaRun, EachRunHasAFreshState) {
    const std::string script =
        "myprint(tostring(g)) g = 1 string.extra = 1\n"
        "myprint(tostring(getmetatable('').__index == string))\n"
        "myprint(('abc'):upper())";
    for (int run = 0; run < 2; ++run) {
        Recorder r;
        ASSERT_TRUE(r.run(script).ok);
        EXPECT_EQ(r.events, (std::vector<std::string>{"log:nil", "log:false", "log:ABC"}));
    }
}

TEST(LuaRun, NestedRunGetsItsOwnState) {
    // A click served during the outer sleep starts a second run inside the first.
    Recorder r;
    int nested = 0;
    r.onPump = [&] {
        if (nested++ > 0) return;
        EXPECT_TRUE(r.run("myprint('inner ' .. tostring(g)) g = 2").ok);
    };
    ASSERT_TRUE(r.run("g = 1 sleep(200) myprint('outer ' .. g)").ok);
    EXPECT_EQ(r.events,
              (std::vector<std::string>{"pump", "log:inner nil", "sleep:200", "log:outer 1"}));
}

TEST(LuaRun, LongScriptRunsWhole) {
    Recorder r;
    std::string script = "-- " + std::string(20000, 'x') + "\n";
    for (int i = 0; i < 2000; ++i) script += "n = (n or 0) + 1\n";
    script += "myprint(n)";
    ASSERT_GT(script.size(), 10239u);
    ASSERT_TRUE(r.run(script).ok);
    EXPECT_EQ(r.events, std::vector<std::string>{"log:2000"});
}

TEST(LuaRun, SampleScriptTypesABCA) {
    // The editor's initial text, as the editor holds it: CR LF line ends, GBK bytes.
    const std::string script = padex::QStringToGbk(padex::app::InitialScriptText());

    Recorder r;
    ASSERT_TRUE(r.run(script).ok);
    ASSERT_EQ(r.reports.size(), 8u);
    const uint8_t keys[] = {0x04, 0x00, 0x05, 0x00, 0x06, 0x00, 0x04, 0x00};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(r.reports[i], Payload({0x2E, 0x0B, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, keys[i]})) << i;
    int slept = 0;
    for (const std::string& e : r.events)
        if (e.rfind("sleep:", 0) == 0) slept += std::stoi(e.substr(6));
    EXPECT_EQ(slept, 4100);
    EXPECT_EQ(r.events.back(), "log:" + Utf8ToGbk("Hello World！Lua 5.4"));
}

// Scripts that never end by themselves, stopped by the host's stop request: quietly (no
// error box), whatever the script does to catch errors.
TEST(LuaRun, AStopEndsAScriptThatWouldNeverEnd) {
    const char* scripts[] = {
        "while true do end",
        "while true do sleep(1000) end",
        "while true do pcall(function() while true do end end) end",
        "local function f() while true do end end while true do pcall(f) pcall(f) end",
        "while true do local co = coroutine.wrap(function() while true do end end) pcall(co) end",
        "for i = 1, math.huge do myprint(i) end",
    };
    for (const char* script : scripts) {
        Recorder r;
        LuaHostServices s = r.services();
        int polls = 0;
        s.stopRequested = [&] { return ++polls > 20; };  // asked after a while of running
        const LuaRunResult result = RunLuaScript(script, s);
        EXPECT_FALSE(result.ok) << script;
        EXPECT_TRUE(result.stopped) << script;
        EXPECT_EQ(result.traceback, "") << script;
        // Neither a box nor an error or traceback in the log: only myprint's numbers.
        const auto shownError = [](const std::string& e) {
            return e.starts_with("msg:") ||
                   (e.starts_with("log:") && e.find_first_not_of("0123456789", 4) != e.npos);
        };
        EXPECT_EQ(std::count_if(r.events.begin(), r.events.end(), shownError), 0)
            << script << ": " << ::testing::PrintToString(r.events);
    }
}

TEST(LuaRun, WithoutAStopScriptsRunAsBefore) {
    Recorder r;
    LuaHostServices s = r.services();
    s.stopRequested = [] { return false; };
    const LuaRunResult result =
        RunLuaScript("local n = 0 for i = 1, 100000 do n = n + 1 end myprint(n) error('x')", s);
    EXPECT_FALSE(result.stopped);
    ASSERT_GE(r.events.size(), 2u);
    EXPECT_EQ(r.events[0], "log:100000");
    EXPECT_EQ(r.events.back(), "msg:[string \"line\"]:1: x\n" + result.traceback);
}
