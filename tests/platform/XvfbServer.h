#pragma once
// A private Xvfb server for the tests of the X11 backend. It picks a free display number
// itself (-displayfd), so tests running side by side never race for one.
#include <sys/types.h>
#include <string>

namespace padex::platform::test {

class XvfbServer {
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer() { stop(); }

    static bool installed();

    // Starts the server and waits (generously) until it accepts clients. On failure error()
    // says why.
    bool start();
    void stop();

    const std::string& display() const { return display_; }  // ":N"
    const std::string& error() const { return error_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
};

}  // namespace padex::platform::test
