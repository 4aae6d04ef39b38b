#pragma once
// The demo build's side doors, read from the environment (the product reads none):
//   PADEX_DEMO_TRAFFIC=<file>  every output report the simulated board receives, one line of
//                              upper-case hex bytes, report ID first
//   PADEX_LOG_MIRROR=<file>    every activity-log line as shown, UTF-8, one per line
//   PADEX_DEMO_CONTROL=<path>  a FIFO or file of commands, read as lines arrive:
//                              "reply <hex bytes>", "press <n>", "unplug", "plug", and for
//                              the window "pick" and "lua <script>" (see ExecuteOnWindow)
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace padex::device {
class SimulatedController;
}

namespace padex::app {

class TForm1;

// Cuts the control stream into lines as its bytes arrive. Each byte is looked at once, so a
// long line costs no more than its length; a line longer than kMaxLine is dropped whole and
// counted, and only kMaxLine bytes of it are ever held.
class ControlLines {
public:
    static constexpr size_t kMaxLine = 64 * 1024;

    // Calls line() for every line the bytes complete (ended by LF, a CR before it dropped).
    void feed(std::string_view bytes, const std::function<void(std::string)>& line);
    size_t dropped() const { return dropped_; }
    size_t pending() const { return pending_.size(); }

private:
    std::string pending_;
    bool skipping_ = false;  // inside a line already dropped, up to its LF
    size_t dropped_ = 0;
};

class DemoHooks {
public:
    explicit DemoHooks(device::SimulatedController& board);
    ~DemoHooks();
    DemoHooks(const DemoHooks&) = delete;
    DemoHooks& operator=(const DemoHooks&) = delete;

    // Control lines read and waiting for the GUI thread.
    int queuedLines() const { return queued_->load(); }

    // Empty when PADEX_LOG_MIRROR is not set.
    std::function<void(const QString&)> logMirror();

    // Lines read but not yet carried out; the reader waits while this many are queued.
    static constexpr int kMaxQueuedLines = 256;

    // Carries out one control line; exposed for tests. Returns what was wrong with a line it
    // refused, empty otherwise. The lines SentByTheBoard may be carried out on any thread,
    // the others on the GUI thread only.
    static std::string Execute(device::SimulatedController& board, const std::string& line);
    static bool SentByTheBoard(const std::string& line);

    // The window the lines for it act on, from its creation on (GUI thread). Until then, and
    // once it is gone, those lines do nothing.
    void setWindow(TForm1* form);
    // Carries out a line for the window; false when the line is none of them. GUI thread.
    // "lua <script>" puts the script into the editor and runs it as the run button does.
    // "pick" opens the coordinate picker as a click into edtpara with a click operation chosen
    // does, answers the message before it, and says on stderr "demo: picker up" once the
    // picker has been exposed for kPickerSteadyMs without a break and "demo: edtpara <text>"
    // once it closed.
    static bool ExecuteOnWindow(TForm1& form, const std::string& line);
    static constexpr int kPickerSteadyMs = 1500;

private:
    void ReadControl(std::string path);

    device::SimulatedController& board_;
    std::FILE* traffic_ = nullptr;
    std::FILE* mirror_ = nullptr;
    std::atomic<bool> stop_{false};
    // Written at the end: wakes the control reader from its waits at once, so the process's
    // end does not wait for the reader's next look (Unix).
    int wake_[2] = {-1, -1};
    // Shared with the queued calls, which may outlive this object.
    std::shared_ptr<std::atomic<int>> queued_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<QPointer<TForm1>> window_ = std::make_shared<QPointer<TForm1>>();
    std::thread control_;
};

}  // namespace padex::app
