// A script on a thread of its own: whatever it does, a stop ends it, and a script stuck
// inside a C call never holds its owner; its memory is bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "script/LuaThread.h"
#include "tests/support/LineLog.h"

using namespace std::chrono_literals;
using padex::script::LuaHostServices;
using padex::script::LuaThread;

namespace {

LuaHostServices Quiet(std::atomic<int>* logged = nullptr) {
    LuaHostServices s;
    s.log = padex::test::LogTo([logged](const QString&) {
        if (logged) ++*logged;
    });
    s.messageBox = [](std::string_view, std::string_view) {};
    s.showMessage = [](std::string_view) {};
    s.sendReport = [](const uint8_t*, int) {};
    s.processEvents = [] {};
    return s;
}

}  // namespace

// Each runs until stopped; the stop ends it within a second, however it tries to hold on.
TEST(LuaThread, AStopEndsEveryScriptThatTriesToHoldOn) {
    const char* scripts[] = {
        "while true do end",
        // a handler that loops: Lua runs it without the hook
        "while true do xpcall(function() while true do end end, "
        "function(m) while true do end end) end",
        "while true do pcall(function() while true do pcall(function() while true do end end) "
        "end end) end",
        "while true do pcall(error, 'x') end",
        "local co = coroutine.wrap(function() while true do pcall(function() "
        "while true do end end) end end) while true do pcall(co) end",
        "local co = coroutine.create(function() while true do end end) "
        "while true do coroutine.resume(co) end",
        "pcall(debug.sethook) while true do end",
        "while true do sleep(100000) end",
        "while true do myprint('x') end",
    };
    for (const char* script : scripts) {
        std::atomic<int> logged{0};
        LuaThread run(script, Quiet(&logged));
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(run.finished()) << script;
        const auto asked = std::chrono::steady_clock::now();
        run.requestStop();
        EXPECT_TRUE(run.waitFinished(1s)) << script;
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s) << script;
        EXPECT_TRUE(run.result().stopped) << script << ": " << run.result().error;
    }
}

// A C call the hook never enters: its owner goes on at once, the thread is counted as a
// stray until the call returns, and then it ends by itself.
TEST(LuaThread, AScriptInsideALongCCallIsLeftToEndByItself) {
    const int before = LuaThread::StrayCount();
    {
        // Backtracking of a pattern that cannot match: about a second of C.
        LuaThread run(
            "local s = string.rep('a', 100) "
            "myprint(tostring(string.find(s, '.-.-.-.-b')))",
            Quiet());
        std::this_thread::sleep_for(50ms);
        run.requestStop();
        EXPECT_FALSE(run.waitFinished(100ms));
    }  // returns at once
    EXPECT_EQ(LuaThread::StrayCount(), before + 1);
    for (int i = 0; i < 600 && LuaThread::StrayCount() != before; ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(LuaThread::StrayCount(), before);
}

// A script that takes memory without end meets its bound and fails with Lua's memory error;
// one within the bound is not touched by it.
TEST(LuaThread, MemoryIsBounded) {
    std::atomic<int> logged{0};
    LuaHostServices s = Quiet(&logged);
    s.memoryLimit = size_t(16) << 20;
    LuaThread hog(
        "local t = {} local i = 0 while true do i = i + 1 "
        "t[i] = string.rep('x', 4096) .. i end",
        s);
    ASSERT_TRUE(hog.waitFinished(20s));
    EXPECT_TRUE(hog.result().outOfMemory);
    EXPECT_FALSE(hog.result().ok);
    EXPECT_EQ(hog.result().error, "not enough memory");
    // The owner logs the memory line: no traceback, nothing of the error in the log.
    EXPECT_EQ(hog.result().traceback, "");
    EXPECT_EQ(logged.load(), 0);

    // Caught by the script: it goes on within the bound.
    LuaThread caught(
        "local ok = pcall(function() local t = {} for i = 1, 1e7 do "
        "t[i] = string.rep('y', 4096) .. i end end) "
        "local s = string.rep('z', 1000) myprint(s)",
        s);
    ASSERT_TRUE(caught.waitFinished(20s));
    EXPECT_TRUE(caught.result().ok) << caught.result().error;
    EXPECT_TRUE(caught.result().outOfMemory);

    LuaThread small("local t = {} for i = 1, 1000 do t[i] = string.rep('x', 4096) end", s);
    ASSERT_TRUE(small.waitFinished(20s));
    EXPECT_TRUE(small.result().ok);
    EXPECT_FALSE(small.result().outOfMemory);

    // A bound so small that even the libraries do not fit: an error, not an abort.
    s.memoryLimit = 4096;
    LuaThread tiny("myprint('x')", s);
    ASSERT_TRUE(tiny.waitFinished(5s));
    EXPECT_FALSE(tiny.result().ok);
    EXPECT_TRUE(tiny.result().outOfMemory);
}
