#include "script/LuaHost.h"

#include <QStringList>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <lua.hpp>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/Diagnostics.h"
#include "base/Gbk.h"
#include "script/HidPayload.h"

// Debian's Lua is built as C, so a Lua error is a longjmp: it must never cross a frame that
// owns a C++ object with a destructor. Each host function therefore only reads its
// arguments with the Lua API into plain values and hands them to a noexcept C++ function
// that never touches the state; a C++ failure comes back as text in a plain buffer and is
// raised as a Lua error only once the C++ frame has returned.

namespace padex::script {

namespace {

constexpr size_t kErrorRoom = 512;
constexpr int kStopPollInstructions = 1000;
constexpr char kStoppedText[] = "script stopped";
using ErrorText = char[kErrorRoom];

// What a state's extra space points to: the run's services, and the traceback its message
// handler took of the script's error.
struct RunState {
    const LuaHostServices* services = nullptr;
    std::string traceback;
};

RunState& StateOf(lua_State* L) { return **static_cast<RunState**>(lua_getextraspace(L)); }
const LuaHostServices& Services(lua_State* L) { return *StateOf(L).services; }

// A C-string argument as the system takes it: up to its first zero byte; no text is empty.
std::string_view Text(const char* s) { return s ? std::string_view(s) : std::string_view(); }

template <class F>
bool Guarded(ErrorText error, F&& body) noexcept {
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        std::snprintf(error, kErrorRoom, "%s", e.what());
    } catch (...) {
        std::snprintf(error, kErrorRoom, "%s", "unknown host error");
    }
    return false;
}

bool DoMsgBox(const LuaHostServices& s, const char* text, ErrorText error) noexcept {
    return Guarded(error, [&] {
        if (s.messageBox) s.messageBox("LuaTest", Text(text));
    });
}

bool DoMyPrint(const LuaHostServices& s, const char* text, ErrorText error) noexcept {
    return Guarded(error, [&] {
        if (s.log) s.log->log(GbkToQString(Text(text)));
    });
}

bool DoHid(const LuaHostServices& s, const char* kind, const char* hex, bool autoRelease,
           ErrorText error) noexcept {
    return Guarded(error, [&] {
        const HidCall call = BuildHidCall(Text(kind), Text(hex), autoRelease);
        if (call.logAutoRelease && s.log) s.log->log(QStringLiteral("bAutoRelease"));
        if (call.wrongLength && s.log) s.log->log(QStringLiteral("HID长度不正确！"));
        if (call.payload && s.sendReport)
            s.sendReport(call.payload->data(), int(call.payload->size()));
    });
}

bool DoSleep(const LuaHostServices& s, lua_Number value, ErrorText error) noexcept {
    return Guarded(error, [&] {
        const int32_t ms = SleepMillis(value);
        if (ms > 100 && s.processEvents) s.processEvents();
        if (s.sleepMs) s.sleepMs(ms);
    });
}

bool StopRequested(const LuaHostServices& s) noexcept {
    try {
        return s.stopRequested && s.stopRequested();
    } catch (...) {
        return true;  // whatever failed in there, the script does not go on
    }
}

// The host functions: nothing but plain values in these frames.

// The count hook. Once a stop is asked it fires at every instruction, so a script's pcall
// that caught one error meets the next at once.
void StopHook(lua_State* L, lua_Debug*) {
    if (!StopRequested(Services(L))) return;
    lua_sethook(L, StopHook, LUA_MASKCOUNT, 1);
    luaL_error(L, "%s", kStoppedText);
}

int LuaMsgBox(lua_State* L) {
    const char* text = lua_tolstring(L, 1, nullptr);
    ErrorText error;
    if (!DoMsgBox(Services(L), text, error)) return luaL_error(L, "%s", error);
    StopHook(L, nullptr);  // a stop asked meanwhile ends the script here
    return 0;
}

int LuaMyPrint(lua_State* L) {
    const char* text = lua_tolstring(L, 1, nullptr);
    ErrorText error;
    if (!DoMyPrint(Services(L), text, error)) return luaL_error(L, "%s", error);
    StopHook(L, nullptr);  // a stop asked meanwhile ends the script here
    return 0;
}

int LuaHid(lua_State* L) {
    const char* kind = lua_tolstring(L, 1, nullptr);
    const char* hex = lua_tolstring(L, 2, nullptr);
    const bool autoRelease = lua_toboolean(L, 3) != 0;
    ErrorText error;
    if (!DoHid(Services(L), kind, hex, autoRelease, error)) return luaL_error(L, "%s", error);
    StopHook(L, nullptr);  // a stop asked meanwhile ends the script here
    return 0;
}

int LuaSleep(lua_State* L) {
    const lua_Number value = lua_tonumberx(L, 1, nullptr);
    ErrorText error;
    if (!DoSleep(Services(L), value, error)) return luaL_error(L, "%s", error);
    StopHook(L, nullptr);  // a stop asked meanwhile ends the script here
    return 0;
}

bool Stopping(lua_State* L) { return StopRequested(Services(L)); }

// pcall and xpcall as the base library has them, but a stop is raised again rather than
// caught, and the message handler of an xpcall is not run for it (a handler that loops
// would run without the hook: Lua turns hooks off while one raises its error).
int FinishProtected(lua_State* L, int status, lua_KContext extra) {
    if (status != LUA_OK && status != LUA_YIELD) {
        if (Stopping(L)) return lua_error(L);
        lua_pushboolean(L, 0);
        lua_pushvalue(L, -2);
        return 2;
    }
    return lua_gettop(L) - int(extra);
}

int LuaPcall(lua_State* L) {
    luaL_checkany(L, 1);
    lua_pushboolean(L, 1);
    lua_insert(L, 1);
    const int status = lua_pcallk(L, lua_gettop(L) - 2, LUA_MULTRET, 0, 0, FinishProtected);
    return FinishProtected(L, status, 0);
}

int StopAwareHandler(lua_State* L) {
    if (Stopping(L)) return 1;  // the error as it is
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

int LuaXpcall(lua_State* L) {
    const int n = lua_gettop(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, StopAwareHandler, 1);
    lua_replace(L, 2);
    lua_pushboolean(L, 1);
    lua_pushvalue(L, 1);
    lua_rotate(L, 3, 2);
    const int status = lua_pcallk(L, n - 2, LUA_MULTRET, 2, 2, FinishProtected);
    return FinishProtected(L, status, 2);
}

bool KeepTraceback(RunState& run, const char* text, size_t size) noexcept {
    try {
        run.traceback.assign(text, size);
        return true;
    } catch (...) {
        return false;  // the error goes on without its traceback
    }
}

// The message handler of the script's own protected call, as lua.c has one: it takes the
// traceback of where the error was raised while the stack is still there. The error value
// stays as the script raised it; the traceback is kept beside it. A stop is no error and
// gets none. A memory error never reaches a handler; one in here stays the memory error.
int TracebackHandler(lua_State* L) {
    if (Stopping(L)) return 1;
    luaL_traceback(L, L, nullptr, 1);
    size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    if (text) KeepTraceback(StateOf(L), text, size);
    lua_settop(L, 1);
    return 1;
}

// The stop's hook is the host's: a script may not replace or remove it.
int LuaSetHookRefused(lua_State* L) {
    return luaL_error(L, "debug.sethook is not available: the host's hook stops the script");
}

// The allocator with a bound on what the state holds in all. Lua expects shrinking never to
// fail, so only growth is refused.
struct Budget {
    size_t limit = 0;  // 0: none
    size_t used = 0;
    bool exceeded = false;
};

void* BoundedAlloc(void* ud, void* ptr, size_t osize, size_t nsize) {
    auto* budget = static_cast<Budget*>(ud);
    const size_t old = ptr ? osize : 0;  // without a block, osize names the kind of object
    if (nsize == 0) {
        std::free(ptr);
        budget->used -= old;
        return nullptr;
    }
    if (nsize > old && budget->limit &&
        (budget->used > budget->limit || nsize - old > budget->limit - budget->used)) {
        budget->exceeded = true;
        return nullptr;
    }
    void* grown = std::realloc(ptr, nsize);
    if (!grown) {
        if (nsize <= old) return ptr;  // a shrink that could not move keeps its block
        budget->exceeded = true;
        return nullptr;
    }
    budget->used = budget->used - old + nsize;
    return grown;
}

int Panic(lua_State* L) {
    const char* text = lua_tolstring(L, -1, nullptr);
    qCCritical(lcScript, "PANIC: unprotected error in call to Lua API (%s)",
               text ? text : "error object is not a string");
    return 0;  // Lua aborts then
}

struct StateCloser {
    void operator()(lua_State* L) const { lua_close(L); }
};

// The libraries, the host functions and the stop's hook; run as a protected call.
int SetUpState(lua_State* L) {
    luaL_openlibs(L);
    lua_sethook(L, StopHook, LUA_MASKCOUNT, kStopPollInstructions);
    lua_pushcfunction(L, LuaMsgBox);
    lua_setglobal(L, "MsgBox");
    lua_pushcfunction(L, LuaMyPrint);
    lua_setglobal(L, "myprint");
    lua_pushcfunction(L, LuaHid);
    lua_setglobal(L, "hid");
    lua_pushcfunction(L, LuaSleep);
    lua_setglobal(L, "sleep");
    // Opened a second time on purpose: the string metatable's __index now refers to this
    // second string table, which scripts can see (getmetatable("").__index ~= string). The
    // tables left on the stack are not used.
    luaopen_base(L);
    luaopen_table(L);
    luaopen_io(L);
    luaopen_string(L);
    luaopen_math(L);
    lua_settop(L, 0);
    lua_pushcfunction(L, LuaPcall);
    lua_setglobal(L, "pcall");
    lua_pushcfunction(L, LuaXpcall);
    lua_setglobal(L, "xpcall");
    if (lua_getglobal(L, "debug") == LUA_TTABLE) {
        lua_pushcfunction(L, LuaSetHookRefused);
        lua_setfield(L, -2, "sethook");
    }
    lua_settop(L, 0);
    return 0;
}

// The error goes to stderr as Lua gave it; the log and the box get it with its traceback, the
// log first, so it holds the error while the box is open. A memory error is the owner's to
// log (with the bound that was reached).
void ReportError(const LuaHostServices& s, const std::string& error,
                 const std::string& traceback = {}, bool memory = false) {
    std::fputs(error.c_str(), stderr);
    std::string text = error;
    if (!traceback.empty()) text += (text.empty() ? "" : "\n") + traceback;
    if (s.log && !memory)
        for (const QString& line : GbkToQString(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            s.log->log(line);
    if (s.showMessage) s.showMessage(text);
}

}  // namespace

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

int32_t SleepMillis(double value) {
    if (!(value > 0)) return 0;  // negative, zero and NaN
    if (value >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(value);
}

LuaRunResult RunLuaScript(std::string_view script, const LuaHostServices& services) {
    LuaRunResult result;
    const std::string_view chunk = script.substr(0, script.find('\0'));

    Budget budget;
    budget.limit = services.memoryLimit;
    std::unique_ptr<lua_State, StateCloser> state(lua_newstate(BoundedAlloc, &budget));
    lua_State* L = state.get();
    if (L) lua_atpanic(L, Panic);
    if (!L) {
        result.ok = false;
        result.outOfMemory = budget.exceeded;
        result.error = "not enough memory";
        ReportError(services, result.error, {}, true);
        return result;
    }
    RunState run;
    run.services = &services;
    *static_cast<RunState**>(lua_getextraspace(L)) = &run;

    // The set-up may fail as well (memory): inside a protected call like the script, each
    // with the message handler (index 1). A load error has no traceback: nothing ran.
    lua_pushcfunction(L, TracebackHandler);
    lua_pushcfunction(L, SetUpState);
    int status = lua_pcall(L, 0, 0, 1);
    if (status == LUA_OK) status = luaL_loadbufferx(L, chunk.data(), chunk.size(), "line", "t");
    if (status == LUA_OK) status = lua_pcall(L, 0, 0, 1);
    result.outOfMemory = budget.exceeded;
    if (status != LUA_OK && StopRequested(services)) {
        result.ok = false;
        result.stopped = true;
    } else if (status != LUA_OK) {
        // No text for an error value that is neither string nor number.
        const char* text = lua_tolstring(L, -1, nullptr);
        result.ok = false;
        result.error = text ? text : "";
        result.traceback = std::move(run.traceback);
        ReportError(services, result.error, result.traceback, status == LUA_ERRMEM);
        lua_settop(L, -2);
    }
    return result;  // the state is closed here, after an error as well
}

}  // namespace padex::script
