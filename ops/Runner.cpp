#include "ops/Runner.h"

#include "platform/NullDesktop.h"

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>

#include "base/Gbk.h"
#include "base/Translate.h"
#include "ops/OperationList.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace padex::ops {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The leading decimal integer the way strtol reads one: blanks, sign, digits; no digits
// give 0. Held in the 32-bit range of the coordinates.
int LeadingInt(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long value = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        value = value * 10 + (s[i] - '0');
        if (value > 1LL + INT_MAX) value = 1LL + INT_MAX;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return int(value);
}

// In place of a key or click the desktop cannot perform: says so once per run. Returns
// whether the run goes on.
bool SkipInput(const RunSteps& steps) {
    if (steps.inputSkipNoted) return true;
    steps.inputSkipNoted = true;
    return steps.log(InputNotPerformedText());
}

// Returns whether the run goes on.
// lastEvent: when the action's last event (the key or button going up) was sent; the line's
// pause counts from there.
bool PressKey(std::string_view parameter, platform::Desktop& desktop, const RunSteps& steps,
              RunClock::time_point& lastEvent) {
    if (!desktop.injectsInput()) return SkipInput(steps);
    const int code = KeyCode(parameter, desktop);
    if (code == 0) return true;
    const auto vk = static_cast<uint8_t>(code & 0xFF);
    if (steps.keyPressed) steps.keyPressed(vk);
    const QString line = QStringLiteral("键盘按下。。") + QString::number(code);
    if (const platform::Outcome pressed = desktop.keyDown(vk); !pressed) {
        // Nothing went down, so nothing goes up; the line says so instead of claiming it.
        lastEvent = RunClock::now();
        return steps.log(NotPerformedText(line, pressed.reason, steps));
    }
    // The log takes the line without waiting for the window, so the key is held for its
    // own 20 ms after the line, as it would be with an idle window.
    const bool logged = steps.log(line);
    // The key goes up even when the run is being cancelled, so no key stays pressed.
    const bool alive = logged && steps.sleep(kKeyHoldMs, RunClock::now());
    lastEvent = RunClock::now();
    desktop.keyUp(vk);
    return alive;
}

bool Click(std::string_view parameter, platform::Desktop& desktop, const RunSteps& steps,
           RunClock::time_point& lastEvent) {
    const size_t comma = parameter.find(',');
    if (comma == std::string_view::npos) return true;
    if (!desktop.injectsInput()) return SkipInput(steps);
    const int x = LeadingInt(parameter);
    const int y = LeadingInt(parameter.substr(comma + 1));
    const QString point = QStringLiteral("%1,%2").arg(x).arg(y);
    // The coordinates are logged once the pointer is there and the button down: a move the
    // desktop refused, or a point on no screen it shows, presses no button at the wrong place.
    platform::Outcome done = desktop.setCursorPos(x, y);
    if (done) done = desktop.leftButtonDown();
    if (!done) {
        lastEvent = RunClock::now();
        return steps.log(NotPerformedText(point, done.reason, steps));
    }
    const RunClock::time_point down = RunClock::now();
    const bool logged = steps.log(point);
    // The button goes up even when the run is being cancelled.
    const bool alive = logged && steps.sleep(kClickHoldMs, down);
    lastEvent = RunClock::now();
    desktop.leftButtonUp();
    return alive;
}

}  // namespace

QString NotPerformedText(const QString& action, const std::string& reason, const RunSteps& steps) {
    auto& noted = steps.reasonsNoted;
    const bool said = std::find(noted.begin(), noted.end(), reason) != noted.end();
    if (!said && noted.size() < RunSteps::kMaxReasonsNoted) noted.push_back(reason);
    QString text = action + QCoreApplication::translate("Runner", " 未执行");
    if (!said && !reason.empty()) text += QString::fromStdString(Tr("Runner", "：") + reason);
    return text;
}

QString ProgramNotStartedText(const std::string& reason) {
    return QString::fromStdString(Tr("Runner", "程序未启动：") + reason);
}

QString InputNotPerformedText() {
    return QCoreApplication::translate("Runner", "本次运行的按键和鼠标点击未执行：没有可用的桌面");
}

std::optional<float> ParseDelay(std::string_view text, std::string_view decimalSeparator) {
    // Rebuilt as "[-]digits.digitsE[-]digits" for the locale-free conversion.
    std::string plain;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') plain.push_back('-');
        ++i;
    }
    size_t digits = 0;
    std::string mantissa;
    while (i < text.size() && IsDigit(text[i])) mantissa.push_back(text[i++]), ++digits;
    if (!decimalSeparator.empty() && text.substr(i).starts_with(decimalSeparator)) {
        i += decimalSeparator.size();
        mantissa.push_back('.');
        while (i < text.size() && IsDigit(text[i])) mantissa.push_back(text[i++]), ++digits;
    }
    if (digits == 0) return std::nullopt;
    plain += mantissa;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        plain.push_back('e');
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            if (negativeExponent) plain.push_back('-');
            ++i;
        }
        const size_t start = i;
        while (i < text.size() && IsDigit(text[i])) plain.push_back(text[i++]);
        if (i == start) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;

    long double value = 0;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (ec == std::errc::result_out_of_range) {
        if (!negativeExponent) return std::nullopt;
        value = 0;  // too small to tell from zero
    } else if (ec != std::errc() || end != plain.data() + plain.size()) {
        return std::nullopt;
    }
    const auto single = static_cast<float>(value);
    if (!std::isfinite(single)) return std::nullopt;
    return single;
}

long long DelayMilliseconds(float seconds) {
    const double ms = static_cast<double>(seconds) * kMsPerSecond;
    if (ms >= 9.2e18) return LLONG_MAX;
    if (ms <= -9.2e18) return LLONG_MIN;
    return static_cast<long long>(ms);
}

int KeyCode(std::string_view parameter, platform::Desktop& desktop) {
    if (Contains(parameter, "[") && Contains(parameter, "]")) {
        std::string upper(parameter);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        for (const KeyName& key : KeyNameTable)
            if (Contains(upper, key.name)) return key.virtualKey;
        return 0;
    }
    // An empty parameter is no key (the lookup of byte 0 would give Shift+Ctrl+2).
    if (parameter.empty()) return 0;
    const int16_t code = desktop.vkKeyScan(static_cast<uint8_t>(parameter.front()));
    return code == -1 ? 0 : code;
}

LineOutcome RunOperationLine(const std::string& line, const RunSteps& steps) {
    platform::NullDesktop none(false);
    platform::Desktop& desktop = steps.desktop ? *steps.desktop : none;
    const QString shown = GbkToQString(line);
    if (!steps.log(shown)) return LineOutcome::EndRun;

    std::string_view kind, parameter;
    float delay = 0;
    const std::vector<std::string> fields = SplitOperationLine(line);
    if (fields.size() >= 3) {
        kind = Trim(fields[0]);
        parameter = Trim(fields[1]);
        const std::optional<float> seconds = ParseDelay(Trim(fields[2]), steps.decimalSeparator);
        if (!seconds) return LineOutcome::EndRun;  // nothing of this line, no later line
        delay = *seconds;
    }

    bool alive = true;
    RunClock::time_point lastEvent{};  // of a key press or a click; none for the others
    if (Contains(kind, kKindRunProgram)) {
        if (const platform::Outcome started = desktop.startProgram(std::string(parameter));
            !started)
            alive = steps.log(ProgramNotStartedText(started.reason));
    } else if (Contains(kind, kKindPressKey)) {
        alive = PressKey(parameter, desktop, steps, lastEvent);
    } else if (Contains(kind, kKindClick)) {
        alive = Click(parameter, desktop, steps, lastEvent);
    } else {
        alive = steps.log(QStringLiteral("无法解析指令：") + shown);
    }
    if (!alive) return LineOutcome::EndRun;

    if (delay > 0) {
        const RunClock::time_point since =
            lastEvent != RunClock::time_point{} ? lastEvent : RunClock::now();
        const long long ms = DelayMilliseconds(delay);
        if (!steps.log(QStringLiteral("延时") + QString::number(ms) + QStringLiteral("毫秒")))
            return LineOutcome::EndRun;
        if (!steps.sleep(ms, since)) return LineOutcome::EndRun;
    }
    return LineOutcome::Next;
}

void RunOperationScript(std::string_view script, const RunSteps& steps) {
    const std::vector<std::string> lines = SplitTextLines(script);
    if (!steps.log(QStringLiteral("开始运行：") +
                   QStringLiteral("共%1 条指令").arg(qsizetype(lines.size()))))
        return;
    for (const std::string& line : lines) {
        if (RunOperationLine(line, steps) == LineOutcome::EndRun) return;
    }
    steps.log(QStringLiteral("运行结束"));
}

// ---- StopSignal ----

void StopSignal::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    cv_.notify_all();
}

bool StopSignal::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

bool StopSignal::sleepFor(long long ms) { return sleepFrom(RunClock::now(), ms); }

bool StopSignal::sleepFrom(RunClock::time_point since, long long ms) {
    std::unique_lock lock(mutex_);
    if (ms <= 0) return !stopped_;
    // Beyond some thirty years a deadline would overflow the clock: wait for the cancel.
    constexpr long long kForever = 1'000'000'000'000LL;
    if (ms >= kForever) {
        cv_.wait(lock, [&] { return stopped_; });
        return false;
    }
    // An absolute deadline (the wait sleeps to it on the monotonic clock): the time since
    // `since` counts.
    const auto deadline = since + std::chrono::milliseconds(ms);
    return !cv_.wait_until(lock, deadline, [&] { return stopped_; });
}

// ---- OperationRun ----

std::atomic<int> OperationRun::live_{0};

OperationRun::OperationRun(RunRegistry& registry) : registry_(registry) { ++live_; }

OperationRun::~OperationRun() { --live_; }

void OperationRun::SetScript(std::string script) { script_ = std::move(script); }

void OperationRun::Resume() { registry_.Enqueue(this); }

void OperationRun::Stop() { stop_.stop(); }

int OperationRun::LiveCount() { return live_.load(); }

void OperationRun::Execute() {
    RunSteps steps;
    steps.desktop = registry_.desktop_;
    steps.decimalSeparator = decimalSeparator_;
    steps.log = [this](const QString& text) {
        if (stop_.stopped()) return false;
        registry_.log_.log(text);
        return true;
    };
    steps.sleep = [this](long long ms, RunClock::time_point since) {
        return stop_.sleepFrom(since, ms);
    };
    steps.keyPressed = registry_.observer_.keyPressed;
    if (registry_.observer_.started) registry_.observer_.started();
    RunOperationScript(script_, steps);
    if (registry_.observer_.ended) registry_.observer_.ended();
}

// ---- RunRegistry ----

RunRegistry::RunRegistry(ActivityLogSink& log, platform::Desktop* desktop, int maxRuns)
    : log_(log), desktop_(desktop) {
    workers_.reserve(size_t(std::max(maxRuns, 1)));
    for (int i = 0; i < std::max(maxRuns, 1); ++i) workers_.emplace_back([this] { Work(); });
}

RunRegistry::~RunRegistry() {
    Shutdown();
    Join();
    runs_.clear();  // created and never resumed, or resumed too late to be taken
}

OperationRun* RunRegistry::Create() {
    // Read at each start, as the user's settings stand then.
    std::string separator = QStringToGbk(QLocale::system().decimalPoint());
    std::lock_guard lock(mutex_);
    if (shutdown_ || runs_.size() >= workers_.size()) return nullptr;
    auto run = std::make_unique<OperationRun>(*this);
    run->decimalSeparator_ = std::move(separator);
    runs_.push_back(std::move(run));
    return runs_.back().get();
}

void RunRegistry::StopAll() {
    std::lock_guard lock(mutex_);
    for (const auto& run : runs_) run->Stop();
}

void RunRegistry::Shutdown() {
    std::lock_guard lock(mutex_);
    shutdown_ = true;
    for (const auto& run : runs_) run->Stop();
    wake_.notify_all();
}

void RunRegistry::Join() {
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
}

bool RunRegistry::JoinFor(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        if (!wake_.wait_for(lock, timeout, [&] { return ended_ == workers_.size(); })) return false;
    }
    Join();
    return true;
}

int RunRegistry::liveRuns() const {
    std::lock_guard lock(mutex_);
    return int(runs_.size());
}

void RunRegistry::Enqueue(OperationRun* run) {
    std::lock_guard lock(mutex_);
    resumed_.push_back(run);
    wake_.notify_one();
}

void RunRegistry::Work() {
#ifdef __linux__
    // Pauses end within microseconds of their deadline, not the default 50 us slack later.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return shutdown_ || !resumed_.empty(); });
        if (shutdown_) {
            ++ended_;
            wake_.notify_all();
            return;
        }
        OperationRun* run = resumed_.front();
        resumed_.pop_front();
        lock.unlock();
        run->Execute();
        lock.lock();
        // Freed here, on the worker: nothing else holds the run.
        const auto it =
            std::find_if(runs_.begin(), runs_.end(), [&](const auto& r) { return r.get() == run; });
        std::unique_ptr<OperationRun> ended = std::move(*it);
        runs_.erase(it);
        lock.unlock();
        ended.reset();
        lock.lock();
    }
}

}  // namespace padex::ops
