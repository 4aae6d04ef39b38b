#pragma once
// The operation runner (unit Runthread): performs a list's lines on the desktop, each run on a
// worker of its own from a small pool, each step logged through the GUI thread before the next
// one starts.
#include <QObject>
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

using RunClock = std::chrono::steady_clock;

// What a run needs from outside. log returns false once the run is cancelled, sleep returns
// false when woken by a cancel; either ends the run after the step in hand (a key that went
// down still goes up).
struct RunSteps {
    platform::Desktop* desktop = nullptr;  // null: lines are logged, nothing is performed
    std::function<bool(const QString& text)> log;
    // A pause of ms counted from `since` (the end of the line's action), so the time of the
    // log hand-overs in between is part of the pause, not added to it.
    std::function<bool(long long ms, RunClock::time_point since)> sleep;
    // Optional: log while a key is held; when the line is not in the log by `holdEnd`,
    // release runs on this thread then (a held key auto-repeats). Without it: log.
    std::function<bool(const QString& text, RunClock::time_point holdEnd,
                       const std::function<void()>& release)>
        logWhileHeld;
    // Optional: returns once every line logged so far is in the log (false when cancelled).
    // With it, log may hold lines back until the next action, so that the lines between two
    // actions cross to the GUI thread in one hand-over; each is still in the log before the
    // step that follows it.
    std::function<bool()> flush;
    // Optional: what the step after a line's pause costs before it acts (the next line's log
    // hand-over, as the last ones took); the pause ends that much early, so the next action
    // lands on the pause's deadline.
    std::function<RunClock::duration()> handOverCost;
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

// What a run of the script logs before its first action (a program started, a key or a
// click), worked out as the run would, on the same desktop, without acting: the whole log of
// a script without actions.
QStringList OpeningLines(std::string_view script, platform::Desktop* desktop,
                         const std::string& decimalSeparator);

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
class RunThread {
public:
    // Created suspended: nothing runs until Resume().
    RunThread(bool createSuspended, RunRegistry& registry);
    ~RunThread();
    RunThread(const RunThread&) = delete;
    RunThread& operator=(const RunThread&) = delete;

    void SetScript(std::string script);  // once, before Resume()
    // Between SetScript and Resume, on the GUI thread: the lines the run logs before its first
    // action. The caller logs them; the run does not hand them over again, so its first action
    // waits for no round trip to the GUI thread. Should the run log otherwise (the keyboard
    // layout changed in between), it logs from there on as usual.
    QStringList TakeOpeningLines();
    void Resume();  // hands the run to a free worker

    // Worker thread: the text waits for the next Flush, which hands it over with the lines
    // before it.
    bool Hold(const QString& text);
    // Worker thread: has the window log the held lines and returns once they are in the log;
    // false when the run is stopped or the window is going away.
    bool Flush();
    // As Flush; when the lines are not in the log by holdEnd, release runs (on this thread).
    bool Flush(RunClock::time_point holdEnd, const std::function<void()>& release);

    // Any thread: the run ends after the step in hand; a pressed key still goes up.
    void Stop();

    // Runs alive in this process, for checks that every worker has ended.
    static int LiveCount();

private:
    friend class RunRegistry;
    void Execute();

    RunRegistry& registry_;
    HandOver handOver_;
    StopSignal stop_;
    std::string script_;
    QStringList held_;                    // worker only: lines logged and not yet handed over
    QStringList opening_;                 // logged for the run already, first to last
    RunClock::duration lastHandOver_{};   // worker only: what the last hand-over took
    std::string decimalSeparator_ = ".";  // the locale's, taken when the run was created
    static std::atomic<int> live_;
};

// The runs of a window and the workers that perform them. At most kMaxRuns runs are alive at
// once (a board that bounces must not start a thread per report); each has a worker of its
// own, so runs stay concurrent. Destroying the registry stops every run (its log hand-over is
// cancelled, its sleeps wake, a pressed key goes up) and joins the workers, so no worker
// outlives the window.
class RunRegistry {
public:
    static constexpr int kMaxRuns = 8;

    // gui: the object whose thread runs the log calls; guiLog appends one log line there.
    // desktop may be null and must outlive the registry. The workers start here.
    RunRegistry(QObject* gui, std::function<void(const QString&)> guiLog,
                platform::Desktop* desktop, int maxRuns = kMaxRuns);
    ~RunRegistry();
    RunRegistry(const RunRegistry&) = delete;
    RunRegistry& operator=(const RunRegistry&) = delete;

    // A new suspended run owned by the registry; null when maxRuns runs are alive or the
    // registry has been shut down.
    RunThread* Create();
    // Any thread: every live run ends after its step in hand.
    void StopAll();
    // Any thread: StopAll, and Create makes no further run.
    void Shutdown();
    // GUI thread, after Shutdown: returns once every worker has ended.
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
    friend class RunThread;
    void Enqueue(RunThread* run);
    void Work();

    QObject* gui_;
    std::function<void(const QString&)> guiLog_;
    platform::Desktop* desktop_;  // null: runs log their lines and perform nothing
    Observer observer_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool shutdown_ = false;
    size_t ended_ = 0;                              // workers that have left for good
    std::vector<std::unique_ptr<RunThread>> runs_;  // alive: created and not yet ended
    std::deque<RunThread*> resumed_;                // waiting for a worker to take them
    std::vector<std::thread> workers_;
};

}  // namespace padex::ops
