#pragma once
// The operation runner (unit Runthread): performs a list's lines on the desktop, each run on a
// worker of its own from a small pool, each step in the log before the next one starts. The
// log is the shared sink, which any thread appends to without waiting for the window.
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/ActivityLogSink.h"
#include "base/VirtualKeys.h"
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
    {"F12", vk::kF12},         {"F11", vk::kF11},       {"F10", vk::kF10},   {"F9", vk::kF9},
    {"F8", vk::kF8},           {"F7", vk::kF7},         {"F6", vk::kF6},     {"F5", vk::kF5},
    {"F4", vk::kF4},           {"F3", vk::kF3},         {"F2", vk::kF2},     {"F1", vk::kF1},
    {"ENTER", vk::kReturn},    {"SPACE", vk::kSpace},   {"TAB", vk::kTab},   {"HOME", vk::kHome},
    {"END", vk::kEnd},         {"UP", vk::kUp},         {"DOWN", vk::kDown}, {"LEFT", vk::kLeft},
    {"RIGHT", vk::kRight},     {"PRIOR", vk::kPrior},   {"NEXT", vk::kNext}, {"ESC", vk::kEscape},
    {"NUMLOCK", vk::kNumLock}, {"CTRL", vk::kLControl}, {"ALT", vk::kLMenu},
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

using RunClock = std::chrono::steady_clock;

// What a run needs from outside. log returns false once the run is cancelled, sleep returns
// false when woken by a cancel; either ends the run after the step in hand (a key that went
// down still goes up). log is called on the run's own thread and returns once the line is in
// the log.
struct RunSteps {
    platform::Desktop* desktop = nullptr;  // null: lines are logged, nothing is performed
    std::function<bool(const QString& text)> log;
    // A pause of ms counted from `since` (the end of the line's action).
    std::function<bool(long long ms, RunClock::time_point since)> sleep;
    // Optional: told of every key the run presses, just before it goes down.
    std::function<void(uint8_t virtualKey)> keyPressed;
    std::string decimalSeparator = ".";
    // Set once the run has said that its keys and clicks were not performed (a desktop that
    // cannot inject them): the line comes once per run, in place of every claim.
    mutable bool inputSkipNoted = false;
    // The reasons this run has given for actions not performed: each is said once per run.
    // Bounded: past kMaxReasonsNoted distinct reasons each is said every time.
    static constexpr size_t kMaxReasonsNoted = 16;
    mutable std::vector<std::string> reasonsNoted;
};

// The line of an action that was not performed: the action's own text marked as not
// performed, with the reason the first time the run meets it.
QString NotPerformedText(const QString& action, const std::string& reason, const RunSteps& steps);
// The line of a program that did not start, with its reason (every time).
QString ProgramNotStartedText(const std::string& reason);

// The line a run logs, once, where its keys and clicks could not be performed.
QString InputNotPerformedText();

enum class LineOutcome { Next, EndRun };

// One operation line: logs it, performs it, waits its delay.
LineOutcome RunOperationLine(const std::string& line, const RunSteps& steps);

// A whole script (lines ended by CR LF, CR or LF), from "开始运行" to "运行结束".
void RunOperationScript(std::string_view script, const RunSteps& steps);

// Sleeps that a stop cuts short. Pauses end at absolute deadlines of the monotonic clock, so
// a late wake-up does not push later deadlines back.
class StopSignal {
public:
    void stop();
    bool stopped() const;
    // Waits ms milliseconds; false (at once) when stopped.
    bool sleepFor(long long ms);
    // Waits ms milliseconds counted from since; false when stopped.
    bool sleepFrom(RunClock::time_point since, long long ms);

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool stopped_ = false;
};

class RunRegistry;

// One run of an operation list. It reads only its own copy of the script and runs on one of
// the registry's workers, which exist before any trigger.
class OperationRun {
public:
    explicit OperationRun(RunRegistry& registry);
    ~OperationRun();
    OperationRun(const OperationRun&) = delete;
    OperationRun& operator=(const OperationRun&) = delete;

    void SetScript(std::string script);  // once, before Resume()
    void Resume();                       // hands the run to a free worker

    // Any thread: the run ends after the step in hand; a pressed key still goes up.
    void Stop();

    // Runs alive in this process, for checks that every worker has ended.
    static int LiveCount();

private:
    friend class RunRegistry;
    void Execute();

    RunRegistry& registry_;
    StopSignal stop_;
    std::string script_;
    std::string decimalSeparator_ = ".";  // the locale's, taken when the run was created
    static std::atomic<int> live_;
};

// The runs of a window and the workers that perform them. At most kMaxRuns runs are alive at
// once (a board that bounces must not start a thread per report); each has a worker of its
// own, so runs stay concurrent. Destroying the registry stops every run (its sleeps wake, a
// pressed key goes up) and joins the workers, so no worker outlives the window. Every call
// may come from any thread: the board's reader starts runs as the window does.
class RunRegistry {
public:
    static constexpr int kMaxRuns = 8;

    // log and desktop must outlive the registry; desktop may be null. The workers start
    // here.
    RunRegistry(ActivityLogSink& log, platform::Desktop* desktop, int maxRuns = kMaxRuns);
    ~RunRegistry();
    RunRegistry(const RunRegistry&) = delete;
    RunRegistry& operator=(const RunRegistry&) = delete;

    // A new run owned by the registry, waiting for Resume; null when maxRuns runs are alive
    // or the registry has been shut down.
    OperationRun* Create();
    // Any thread: every live run ends after its step in hand.
    void StopAll();
    // Any thread: StopAll, and Create makes no further run.
    void Shutdown();
    // After Shutdown, on a thread that is none of the workers: returns once every worker has
    // ended.
    void Join();
    // As Join, but gives up after timeout (a worker stuck in a system call, a program start
    // that does not return): false then, and the registry must not be destroyed, since the
    // worker still uses it when its call returns.
    bool JoinFor(std::chrono::milliseconds timeout);
    int liveRuns() const;
    int maxRuns() const { return int(workers_.size()); }

    // Told on a run's worker when the run starts and ends and before it presses a key; set
    // before the first run.
    struct Observer {
        std::function<void()> started, ended;
        std::function<void(uint8_t virtualKey)> keyPressed;
    };
    void setObserver(Observer observer) { observer_ = std::move(observer); }

private:
    friend class OperationRun;
    void Enqueue(OperationRun* run);
    void Work();

    ActivityLogSink& log_;
    platform::Desktop* desktop_;  // null: runs log their lines and perform nothing
    Observer observer_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool shutdown_ = false;
    size_t ended_ = 0;                                 // workers that have left for good
    std::vector<std::unique_ptr<OperationRun>> runs_;  // alive: created and not yet ended
    std::deque<OperationRun*> resumed_;                // waiting for a worker to take them
    std::vector<std::thread> workers_;
};

}  // namespace padex::ops
