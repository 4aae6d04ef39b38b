#pragma once
// One run of a script on the page "LuaScript": a fresh Lua state with the standard libraries
// and the four host functions MsgBox, myprint, hid and sleep, closed again when the run
// ends. Nothing is shared between runs, so a run started from inside another one (a click
// served during MsgBox or a long sleep) gets a state of its own.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/ActivityLogSink.h"

namespace padex::script {

// What a run reaches of the window. Texts are GBK bytes unless named otherwise. A callback
// may throw: the script then stops with the exception's text as its Lua error.
struct LuaHostServices {
    // The activity log (myprint's lines, the host's notes); shared with the run, which may
    // outlive its owner's wait.
    std::shared_ptr<ActivityLogSink> log;
    // MsgBox: caption (ASCII) and text, OK alone; returns when the box is closed.
    std::function<void(std::string_view caption, std::string_view text)> messageBox;
    // The simple message dialog that shows a load or run error.
    std::function<void(std::string_view text)> showMessage;
    std::function<void(const uint8_t* command, int count)> sendReport;
    std::function<void()> processEvents;      // handle pending window messages once
    std::function<void(int32_t ms)> sleepMs;  // block for ms (>= 0) milliseconds
    // Polled every few thousand instructions and after every host call; true stops the
    // script at once (the owner's abort, the window closing). A pcall in the script cannot
    // hold it: once asked, every further instruction fails.
    std::function<bool()> stopRequested;
    // What the script's state may take in all, in bytes (0: no bound). An allocation beyond
    // it fails as Lua's own memory error does.
    size_t memoryLimit = 0;
};

struct LuaRunResult {
    bool ok = true;
    std::string error;  // the Lua error text (GBK) when !ok
    // Where a run-time error was raised: Lua's "stack traceback:" and one line per level
    // (GBK); empty for a load error, a stop and a memory error.
    std::string traceback;
    bool stopped = false;      // ended by stopRequested: no error is shown
    bool outOfMemory = false;  // the memory bound was reached (the script may have gone on)
};

// The chunk is script up to its first zero byte, named "line" (messages read
// [string "line"]:<line>:). Only source text loads: a precompiled chunk is refused, since
// malformed byte code can crash the interpreter. An error goes to stderr as it is, and with
// its traceback to the log (a line each) and showMessage; a stop goes nowhere. The state is closed
// when the run ends.
//
// A stop is not the script's to catch: pcall and xpcall let it through, an xpcall message
// handler is not run for it, and debug.sethook cannot take the stop's hook away. What the
// hook never sees (a long call inside a C library function) ends at the function's return.
LuaRunResult RunLuaScript(std::string_view script, const LuaHostServices& services);

// Hands the memory that ended runs freed back to the system (what a large script took).
// Called by the owner once the run's thread has ended, not from that thread as it ends.
void ReturnFreedMemory();

// sleep()'s argument in milliseconds: truncated toward zero; negative and NaN give 0,
// values beyond the signed 32-bit range give its maximum.
int32_t SleepMillis(double value);

}  // namespace padex::script
