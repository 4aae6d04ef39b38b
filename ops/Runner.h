#pragma once
// The operation runner (unit Runthread): performs a list's lines on the desktop, one worker
// thread per run, each step logged through the GUI thread before the next one starts.
#include <QObject>
#include <QString>
#include <QThread>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/HandOver.h"
#include "platform/Desktop.h"

namespace padex::ops {

inline constexpr int kDemoDelayMs = 3000;  // GUI-thread wait before a run from the run button
inline constexpr int kKeyHoldMs = 20;
inline constexpr int kClickHoldMs = 10;
inline constexpr int kMsPerSecond = 1000;

struct KeyName {
    std::string_view name;
    uint8_t virtualKey;
};

// Tried in this order, each as a substring of the upper-cased parameter: F12, F11 and F10
// come before F1 so that "[F10]" presses F10.
inline constexpr std::array<KeyName, 27> KeyNameTable{{
    {"F12", 0x7B},   {"F11", 0x7A},   {"F10", 0x79},   {"F9", 0x78},    {"F8", 0x77},
    {"F7", 0x76},    {"F6", 0x75},    {"F5", 0x74},    {"F4", 0x73},    {"F3", 0x72},
    {"F2", 0x71},    {"F1", 0x70},    {"ENTER", 0x0D}, {"SPACE", 0x20}, {"TAB", 0x09},
    {"HOME", 0x24},  {"END", 0x23},   {"UP", 0x26},    {"DOWN", 0x28},  {"LEFT", 0x25},
    {"RIGHT", 0x27}, {"PRIOR", 0x21}, {"NEXT", 0x22},  {"ESC", 0x1B},   {"NUMLOCK", 0x90},
    {"CTRL", 0xA2},  {"ALT", 0xA4},
}};

// A delay field: optional sign, digits with an optional fraction after the locale's decimal
// separator, optional exponent (E or e, optional sign, digits), nothing else. The value is
// held in single precision as the runner keeps it; one that does not fit a float does not
// convert.
std::optional<float> ParseDelay(std::string_view text, std::string_view decimalSeparator);

// seconds * 1000 formed in double precision and truncated: 0.7f gives 699. Counts beyond
// the range of long long are held at its maximum.
long long DelayMilliseconds(float seconds);

// The key a key-press parameter names: a bracketed name from KeyNameTable, else the key of
// its first byte (virtual key in the low byte, shift state in the high byte); 0 for none.
int KeyCode(std::string_view parameter, platform::Desktop& desktop);

// What a run needs from outside. log returns false once the run is cancelled, sleep returns
// false when woken by a cancel; either ends the run after the step in hand (a key that went
// down still goes up).
struct RunSteps {
    platform::Desktop* desktop = nullptr;  // null: lines are logged, nothing is performed
    std::function<bool(const QString& text)> log;
    std::function<bool(long long ms)> sleep;
    std::string decimalSeparator = ".";
    // Set once the run has said that its keys and clicks were not performed (a desktop that
    // cannot inject them): the line comes once per run, in place of every claim.
    mutable bool inputSkipNoted = false;
};

// The line a run logs, once, where its keys and clicks could not be performed.
QString InputNotPerformedText();

enum class LineOutcome { Next, EndRun };

// One operation line: logs it, performs it, waits its delay.
LineOutcome RunOperationLine(const std::string& line, const RunSteps& steps);

// A whole script (lines ended by CR LF, CR or LF), from "开始运行" to "运行结束".
void RunOperationScript(std::string_view script, const RunSteps& steps);

// Sleeps that a cancel cuts short.
class StopSignal {
public:
    void stop();
    bool stopped() const;
    // Waits ms milliseconds; false (at once) when stopped.
    bool sleepFor(long long ms);

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool stopped_ = false;
};

class RunRegistry;

// One run of an operation list on its own thread. It reads only its own copy of the script.
class RunThread : public QThread {
public:
    // Created suspended: nothing runs until Resume().
    RunThread(bool createSuspended, RunRegistry& registry);
    ~RunThread() override;

    void SetScript(std::string script);  // once, before Resume()
    void Resume();

    // Worker thread: has the window log the text and returns once it is in the log; false
    // when the window is going away.
    bool Log(const QString& text);

    // Runs alive in this process, for checks that every worker has ended.
    static int LiveCount();

protected:
    void run() override { Execute(); }
    void Execute();

private:
    friend class RunRegistry;
    RunRegistry& registry_;
    std::string script_;
    std::string decimalSeparator_ = ".";  // the locale's, taken when the run was created
    static std::atomic<int> live_;
};

// The live runs of a window. A run is deleted once it has ended. Destroying the registry
// cancels every run's log hand-over, wakes its sleeps, lets a pressed key go up and joins the
// threads, so no worker outlives the window.
class RunRegistry : public QObject {
public:
    // gui: the object whose thread runs the log calls; guiLog appends one log line there.
    // desktop may be null and must outlive the registry.
    RunRegistry(QObject* gui, std::function<void(const QString&)> guiLog,
                platform::Desktop* desktop);
    ~RunRegistry() override;

    // A new suspended run; the registry owns it.
    RunThread& Create();
    int liveRuns() const { return int(runs_.size()); }

private:
    friend class RunThread;
    void Reap(quint64 id);

    HandOver handOver_;
    StopSignal stop_;
    std::function<void(const QString&)> guiLog_;
    platform::Desktop* desktop_;  // null: runs log their lines and perform nothing
    quint64 nextId_ = 0;
    std::vector<std::pair<quint64, std::unique_ptr<RunThread>>> runs_;
};

}  // namespace padex::ops
