#include "script/LuaHost.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <lua.hpp>
#include <memory>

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

const LuaHostServices& Services(lua_State* L) {
    return **static_cast<const LuaHostServices**>(lua_getextraspace(L));
}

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
        if (s.log) s.log(Text(text));
    });
}

bool DoHid(const LuaHostServices& s, const char* kind, const char* hex, bool autoRelease,
           ErrorText error) noexcept {
    return Guarded(error, [&] {
        const HidCall call = BuildHidCall(Text(kind), Text(hex), autoRelease);
        if (call.logAutoRelease && s.log) s.log("bAutoRelease");
        if (call.wrongLength && s.log) s.log(Utf8ToGbk("HID长度不正确！"));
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

struct StateCloser {
    void operator()(lua_State* L) const { lua_close(L); }
};

void ReportError(const LuaHostServices& s, const std::string& text) {
    std::fputs(text.c_str(), stderr);
    if (s.showMessage) s.showMessage(text);
}

}  // namespace

int32_t SleepMillis(double value) {
    if (!(value > 0)) return 0;  // negative, zero and NaN
    if (value >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(value);
}

LuaRunResult RunLuaScript(std::string_view script, const LuaHostServices& services) {
    LuaRunResult result;
    const std::string_view chunk = script.substr(0, script.find('\0'));

    std::unique_ptr<lua_State, StateCloser> state(luaL_newstate());
    lua_State* L = state.get();
    if (!L) {
        result.ok = false;
        result.error = "not enough memory";
        ReportError(services, result.error);
        return result;
    }
    *static_cast<const LuaHostServices**>(lua_getextraspace(L)) = &services;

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

    int status = luaL_loadbufferx(L, chunk.data(), chunk.size(), "line", "t");
    if (status == LUA_OK) status = lua_pcall(L, 0, 0, 0);
    if (status != LUA_OK && StopRequested(services)) {
        result.ok = false;
        result.stopped = true;
    } else if (status != LUA_OK) {
        // No text for an error value that is neither string nor number.
        const char* text = lua_tolstring(L, -1, nullptr);
        result.ok = false;
        result.error = text ? text : "";
        ReportError(services, result.error);
        lua_settop(L, -2);
    }
    return result;  // the state is closed here, after an error as well
}

}  // namespace padex::script
