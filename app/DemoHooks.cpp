#include "app/DemoHooks.h"

#include <QComboBox>
#include <QLineEdit>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QTimer>
#include <QWindow>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "app/Unit1.h"
#include "app/Unit2.h"
#include "device/SimulatedController.h"

namespace padex::app {

namespace {

std::vector<uint8_t> ParseHexTokens(std::istringstream& in) {
    std::vector<uint8_t> bytes;
    std::string token;
    while (in >> token)
        bytes.push_back(static_cast<uint8_t>(std::strtoul(token.c_str(), nullptr, 16)));
    return bytes;
}

}  // namespace

void ControlLines::feed(std::string_view bytes, const std::function<void(std::string)>& line) {
    while (!bytes.empty()) {
        const size_t eol = bytes.find('\n');
        const std::string_view part = bytes.substr(0, eol);
        if (!skipping_) {
            if (pending_.size() + part.size() > kMaxLine) {
                pending_.clear();
                pending_.shrink_to_fit();
                skipping_ = true;
                ++dropped_;
            } else {
                pending_.append(part);
            }
        }
        if (eol == std::string_view::npos) return;
        if (!skipping_) {
            if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
            line(std::move(pending_));
        }
        pending_.clear();
        skipping_ = false;
        bytes.remove_prefix(eol + 1);
    }
}

DemoHooks::DemoHooks(device::SimulatedController& board) : board_(board) {
    if (const char* path = std::getenv("PADEX_DEMO_TRAFFIC"); path && *path) {
        traffic_ = std::fopen(path, "a");
        if (traffic_) {
            board_.setTrafficObserver([f = traffic_](const std::vector<uint8_t>& report) {
                std::string line;
                char hex[4];
                for (size_t i = 0; i < report.size(); ++i) {
                    std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", report[i]);
                    line += hex;
                }
                line += '\n';
                std::fputs(line.c_str(), f);
                std::fflush(f);
            });
        }
    }
    if (const char* path = std::getenv("PADEX_LOG_MIRROR"); path && *path)
        mirror_ = std::fopen(path, "a");
#ifndef _WIN32
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
#endif
    if (const char* path = std::getenv("PADEX_DEMO_CONTROL"); path && *path)
        control_ = std::thread(&DemoHooks::ReadControl, this, std::string(path));
}

DemoHooks::~DemoHooks() {
    stop_ = true;
#ifndef _WIN32
    if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
#endif
    if (control_.joinable()) control_.join();
#ifndef _WIN32
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
#endif
    board_.setTrafficObserver({});
    if (traffic_) std::fclose(traffic_);
    if (mirror_) std::fclose(mirror_);
}

std::function<void(const QString&)> DemoHooks::logMirror() {
    if (!mirror_) return {};
    return [f = mirror_](const QString& line) {
        const QByteArray utf8 = line.toUtf8();
        std::fwrite(utf8.constData(), 1, size_t(utf8.size()), f);
        std::fputc('\n', f);
        std::fflush(f);
    };
}

bool DemoHooks::SentByTheBoard(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    return verb == "reply" || verb == "press";
}

std::string DemoHooks::Execute(device::SimulatedController& board, const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "reply") {
        std::vector<uint8_t> report = ParseHexTokens(in);
        report.resize(65, 0);
        board.send(std::move(report));
    } else if (verb == "press") {
        std::string token;
        in >> token;
        long long pin = -1;
        const char* end = token.data() + token.size();
        const auto [at, ec] = std::from_chars(token.data(), end, pin);
        if (token.empty() || ec != std::errc() || at != end || pin < 0 ||
            pin > device::SimulatedController::kMaxPin || !board.press(int(pin)))
            return "press: no pin \"" + token + "\" (0 .. " +
                   std::to_string(device::SimulatedController::kMaxPin) + ")";
    } else if (verb == "unplug") {
        board.unplug();
    } else if (verb == "plug") {
        board.plug();
    }
    return {};
}

void DemoHooks::setWindow(TForm1* form) {
    *window_ = form;
    if (!form) return;
    // Told once the window system has exposed the window: a rig starts the window under test
    // after it, so that the program's window, mapped late, takes no keyboard from that one.
    auto* watch = new QTimer(form);
    watch->setInterval(50);
    QObject::connect(watch, &QTimer::timeout, watch, [watch, form] {
        if (!form->windowHandle() || !form->windowHandle()->isExposed()) return;
        std::fprintf(stderr, "demo: window up\n");
        watch->deleteLater();
    });
    watch->start();
}

bool DemoHooks::ExecuteOnWindow(TForm1& form, const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "lua") {
        // The rest of the line is the script; it runs once this line's handling is over, as
        // a click on 运行脚本 would start it.
        std::string script;
        std::getline(in >> std::ws, script);
        form.SetScriptText(QString::fromUtf8(script));
        QTimer::singleShot(0, &form, [window = QPointer<TForm1>(&form)] {
            if (window) window->btnRunLuaClick();
        });
        return true;
    }
    if (verb != "pick") return false;
    auto* operation = form.findChild<QComboBox*>(QStringLiteral("cbbOp"));
    auto* parameter = form.findChild<QLineEdit*>(QStringLiteral("edtpara"));
    if (!operation || !parameter) return false;
    operation->setCurrentIndex(operation->findText(QStringLiteral("鼠标点击坐标")));
    // The message and the picker are modal: watched from the loops they run. The picker is up
    // once the window system has kept it exposed for a while, not merely shown it: a Wayland
    // compositor may expose the veil, take it off the screen to make it full screen and
    // expose it again (a second or so on a loaded machine), and a click in between lands on
    // a window that is not yet where it will be.
    constexpr int kTickMs = 50;
    QPointer<QTimer> watch = new QTimer(&form);
    watch->setInterval(kTickMs);
    QObject::connect(
        watch, &QTimer::timeout, watch, [watch, answered = false, exposedMs = 0]() mutable {
            QWidget* modal = QApplication::activeModalWidget();
            if (!answered) {
                if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                    box->accept();
                    answered = true;
                }
                return;
            }
            auto* picker = qobject_cast<TForm2*>(modal);
            if (!picker || !picker->windowHandle() || !picker->windowHandle()->isExposed()) {
                exposedMs = 0;
                return;
            }
            exposedMs += kTickMs;
            if (exposedMs < kPickerSteadyMs) return;
            std::fprintf(stderr, "demo: picker up\n");
            watch->stop();
        });
    watch->start();
    form.edtparaClick();
    delete watch.data();
    std::fprintf(stderr, "demo: edtpara %s\n", parameter->text().toUtf8().constData());
    return true;
}

// Reads lines as they arrive. On Linux a FIFO is opened read-write so that it never reports
// end of file when a writer goes away; a plain file is followed like "tail -f", which is all
// Windows offers the tests' shell: there the file is opened with every sharing flag, so that
// the writer may append, replace or delete it meanwhile, and one that shrinks is read anew.
void DemoHooks::ReadControl(std::string path) {
    ControlLines lines;
    size_t dropped = 0;
    char buf[4096];
    const auto queue = [this](std::string line) {
        // The board's own reports go to the simulated board from here, as a real board's
        // reach its reader without the window; not while lines for the GUI thread wait, which
        // they must not overtake.
        if (queued_->load() == 0 && SentByTheBoard(line)) {
            const std::string problem = Execute(board_, line);
            if (!problem.empty()) std::fprintf(stderr, "demo control: %s\n", problem.c_str());
            return;
        }
        // A writer faster than the window waits here (a FIFO then fills and blocks it).
        while (queued_->load() >= kMaxQueuedLines && !stop_)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (stop_) return;
        ++*queued_;
        QMetaObject::invokeMethod(
            &board_,
            [board = &board_, queued = queued_, window = window_, line = std::move(line)] {
                const bool forWindow = *window && ExecuteOnWindow(**window, line);
                const std::string problem = forWindow ? std::string() : Execute(*board, line);
                if (!problem.empty()) std::fprintf(stderr, "demo control: %s\n", problem.c_str());
                --*queued;  // done: a board's report after it may go straight on now
            },
            Qt::QueuedConnection);
    };
    const auto take = [&](size_t n) {
        lines.feed(std::string_view(buf, n), queue);
        if (lines.dropped() != dropped) {
            dropped = lines.dropped();
            std::fprintf(stderr, "demo control: a line longer than %zu bytes was dropped\n",
                         ControlLines::kMaxLine);
        }
    };
#ifdef _WIN32
    // The environment's bytes are in the ANSI code page.
    std::wstring wide(path.size(), L'\0');
    wide.resize(size_t(MultiByteToWideChar(CP_ACP, 0, path.data(), int(path.size()), wide.data(),
                                           int(wide.size()))));
    HANDLE h = INVALID_HANDLE_VALUE;
    LONGLONG offset = 0;
    while (!stop_) {
        if (h == INVALID_HANDLE_VALUE) {
            h = CreateFileW(wide.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
        }
        LARGE_INTEGER size{};
        if (GetFileSizeEx(h, &size) && size.QuadPart < offset) offset = 0;
        LARGE_INTEGER at{};
        at.QuadPart = offset;
        DWORD n = 0;
        if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN) ||
            !ReadFile(h, buf, sizeof buf, &n, nullptr) || n == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        offset += n;
        take(n);
    }
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
#else
    struct stat st {};
    const bool fifo = ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    // A pause that the end cuts short.
    const auto nap = [this](int ms) {
        pollfd w{wake_[0], POLLIN, 0};
        ::poll(&w, wake_[0] >= 0 ? 1 : 0, ms);
    };
    int fd = -1;
    while (!stop_) {
        if (fd < 0) {
            fd = ::open(path.c_str(), (fifo ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                nap(50);
                continue;
            }
        }
        pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (fifo && (::poll(p, wake_[0] >= 0 ? 2 : 1, 100) <= 0 || !(p[0].revents & POLLIN)))
            continue;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) {
            nap(50);
            continue;
        }
        take(size_t(n));
    }
    if (fd >= 0) ::close(fd);
#endif
}

}  // namespace padex::app
