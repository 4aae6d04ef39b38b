#pragma once
// What keeps the window busy while a trigger is timed (`--load udp|scroll|script`):
//   udp     datagrams of 100 bytes sent to the window's UDP port as fast as one sender can
//   scroll  datagrams paced at 20,000 a second: 40,000 log lines a second through the memo
//   script  a Lua script that never ends, sleeping 5 ms at a time (started by the caller)
// The senders run on a thread of their own until stopped.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace padex::bench {

enum class Load { Idle, Udp, Scroll, Script };

// "--load NAME" among the arguments; Load::Idle without it. ok false for an unknown name.
inline Load ParseLoad(int argc, char** argv, bool& ok) {
    ok = true;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--load") != 0) continue;
        const std::string name = argv[i + 1];
        if (name == "udp") return Load::Udp;
        if (name == "scroll") return Load::Scroll;
        if (name == "script") return Load::Script;
        ok = false;
    }
    return Load::Idle;
}

inline const char* LoadName(Load load) {
    switch (load) {
        case Load::Udp:
            return "udp";
        case Load::Scroll:
            return "scroll";
        case Load::Script:
            return "script";
        default:
            return "idle";
    }
}

// The value of option name ("--demo PATH"), else fallback.
inline std::string OptionValue(int argc, char** argv, const char* name, std::string fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return fallback;
}

// The first argument that is a number, else fallback. Every option ("--load NAME", "--demo
// PATH") takes a value.
inline int RunsArgument(int argc, char** argv, int fallback) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) == 0) {
            ++i;
            continue;
        }
        if (const int n = std::atoi(argv[i]); n > 0) return n;
    }
    return fallback;
}

// Sends datagrams to 127.0.0.1:port until stopped: as fast as it can, or paced.
class DatagramLoad {
public:
    DatagramLoad(uint16_t port, int perSecond) {
        thread_ = std::thread([this, port, perSecond] { Send(port, perSecond); });
    }
    ~DatagramLoad() {
        stop_ = true;
        thread_.join();
    }
    long long sent() const { return sent_; }

private:
    void Send(uint16_t port, int perSecond) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        char datagram[100];
        std::memset(datagram, 'u', sizeof datagram);
        const auto start = std::chrono::steady_clock::now();
        while (!stop_) {
            if (perSecond > 0) {
                // Twenty a millisecond at 20,000 a second, on the clock, not per sleep.
                const long long due = std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count() *
                                      perSecond / 1'000'000;
                if (sent_ >= due) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    continue;
                }
            }
            if (::sendto(fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&to),
                         sizeof to) > 0)
                ++sent_;
        }
        ::close(fd);
    }

    std::atomic<bool> stop_{false};
    std::atomic<long long> sent_{0};
    std::thread thread_;
};

}  // namespace padex::bench
