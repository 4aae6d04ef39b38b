/*
 * Finds Xvfb on the PATH, runs it as a child process and learns its display through a pipe.
 * start() forks, the child execs the server with the pipe's write end, and the parent reads the
 * number that becomes display_. stop() ends and reaps the child that pid_ names.
 */
#include "XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <chrono>
#include <sstream>

namespace padex::platform::test {
namespace {

std::string FindXvfb() {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty PATH entry means the current directory: "a::b" also tries "./Xvfb".
        const std::string candidate = (dir.empty() ? "." : dir) + "/Xvfb";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

}  // namespace

bool XvfbServer::installed() { return !FindXvfb().empty(); }

bool XvfbServer::start() {
    const std::string program = FindXvfb();
    if (program.empty()) {
        error_ = "Xvfb is not installed";
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = "pipe failed";
        return false;
    }
    const std::string fdText = std::to_string(fds[1]);
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        execl(program.c_str(), "Xvfb", "-displayfd", fdText.c_str(), "-nolisten", "tcp", "-noreset",
              "-screen", "0", "1024x768x24", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Once the parent's write end is closed, a child that exits early gives end of file, so the
    // read below fails at once instead of waiting out the deadline.
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        error_ = "fork failed";
        return false;
    }
    // The server writes its display number and a newline once it is ready.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (number.empty() || number.back() != '\n') {
        // Recomputed per byte, so the 60 seconds bound the whole wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) break;
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        number += c;
    }
    close(fds[0]);
    if (number.empty() || number.back() != '\n') {
        error_ = "Xvfb did not report a display";
        stop();
        return false;
    }
    // "99\n" becomes ":99".
    number.pop_back();
    display_ = ":" + number;
    return true;
}

void XvfbServer::stop() {
    // Makes repeated calls harmless; kill() with -1 would signal every process it may.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace padex::platform::test
