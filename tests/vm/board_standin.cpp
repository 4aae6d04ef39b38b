// The board's firmware, as far as the tool can tell, on the gadget side of a kernel USB HID
// function (/dev/hidgN): it answers the tool's commands as the board does and takes orders
// from the test on a control FIFO, one per line:
//   press N        pin N triggers: reply 0x23 for it, then 0x24 when the pin holds the PC
//                  operation (kind 0x05 in the last 0x10 for it)
//   send HEX..     one input report of these bytes (padded to the report length)
//   len N          the replies that follow are N bytes long (0: the report length)
//   stall on|off   stop reading and answering the host / go on
//   flood N        N replies 0x23 for pin 1, as fast as the host takes them
//   unplug         the board leaves the bus: the function is closed, then the UDC unbound
//   replug         the UDC bound again, the function reopened
//   quit
// Every output report the host sends is written to the seen file as "N: HEX ..." (N the
// bytes read). A line "ok <order>" goes to stdout once an order has been carried out, after
// "flood: S of N sent" for a flood.
//
// The kernel (Debian 12's 6.1) oopses when the function's node is open across an unbind,
// which is why an unplug closes it first.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/Protocol.h"

namespace {

constexpr size_t kReportLength = 64;
constexpr size_t kMaxControlLine = 4096;
constexpr uint8_t kPcOperationKind = 0x05;

struct Options {
    std::string hidg, control, seen, udcFile, udc;
};

struct Board {
    Options opt;
    int fd = -1;
    FILE* seen = nullptr;
    bool stalled = false;
    size_t replyLength = kReportLength;
    std::map<int, uint8_t> pinKinds;
    uint32_t deviceId = 0x04030201;
};

std::string Hex(const uint8_t* p, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        s += b;
    }
    return s;
}

bool WriteFileText(const std::string& path, const std::string& text) {
    const int f = ::open(path.c_str(), O_WRONLY);
    if (f < 0) return false;
    const bool ok = ::write(f, text.data(), text.size()) == ssize_t(text.size());
    ::close(f);
    return ok;
}

void OpenFunction(Board& b) {
    // After a bind the node comes a moment later.
    for (int i = 0; i < 500 && b.fd < 0; ++i) {
        b.fd = ::open(b.opt.hidg.c_str(), O_RDWR | O_NONBLOCK);
        if (b.fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (b.fd < 0) std::fprintf(stderr, "standin: %s: %s\n", b.opt.hidg.c_str(), strerror(errno));
}

void CloseFunction(Board& b) {
    if (b.fd >= 0) ::close(b.fd);
    b.fd = -1;
}

// One input report; false when it could not be handed over. The host may be slow to take it
// (EAGAIN), and the function refuses a write while its one request is still being retired
// (EINVAL): both are waited out, ten seconds at most.
bool Send(Board& b, std::vector<uint8_t> report) {
    if (b.fd < 0) return false;
    report.resize(b.replyLength, 0);
    int err = 0;
    for (int tries = 0; tries < 2000; ++tries) {
        if (::write(b.fd, report.data(), report.size()) >= 0) return true;
        err = errno;
        if (err != EAGAIN && err != EINVAL) break;
        pollfd p{b.fd, POLLOUT, 0};
        ::poll(&p, 1, 5);
    }
    std::fprintf(stderr, "standin: write of %zu bytes: %s\n", report.size(), strerror(err));
    return false;
}

std::vector<uint8_t> Reply(uint8_t code) {
    std::vector<uint8_t> r(kReportLength, 0);
    r[0] = code;
    return r;
}

void Unplug(Board& b) {
    CloseFunction(b);
    WriteFileText(b.opt.udcFile, "\n");
}

void Replug(Board& b) {
    WriteFileText(b.opt.udcFile, b.opt.udc + "\n");
    OpenFunction(b);
}

void Answer(Board& b, const uint8_t* c, size_t n) {
    if (n == 0) return;
    switch (c[0]) {
        case 0x22:
            Send(b, [&] {
                const auto data = padex::device::DeviceIdReplyData(b.deviceId, 0x0105, 3);
                return std::vector<uint8_t>(data.begin(), data.end());
            }());
            break;
        case 0x10:
            if (n > 2) b.pinKinds[c[1]] = uint8_t(c[2] & 0x1F);
            Send(b, Reply(0x10));
            break;
        case 0x11:
        case 0x27:
            Send(b, Reply(c[0]));
            break;
        case 0x25:  // reboot: off the bus and back
            Unplug(b);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Replug(b);
            break;
        default:
            break;
    }
}

void Press(Board& b, int pin) {
    std::vector<uint8_t> keys = Reply(0x23);
    if (pin >= 1 && size_t(pin) < kReportLength) keys[size_t(pin)] = 1;
    Send(b, keys);
    const auto kind = b.pinKinds.find(pin);
    if (kind != b.pinKinds.end() && kind->second == kPcOperationKind) {
        std::vector<uint8_t> run = Reply(0x24);
        run[1] = uint8_t(pin);
        Send(b, run);
    }
}

void ReadHost(Board& b) {
    std::array<uint8_t, 1024> buf{};
    for (;;) {
        const ssize_t n = ::read(b.fd, buf.data(), buf.size());
        if (n <= 0) return;
        std::fprintf(b.seen, "%zd: %s\n", n, Hex(buf.data(), size_t(n)).c_str());
        std::fflush(b.seen);
        Answer(b, buf.data(), size_t(n));
        if (b.fd < 0) return;
    }
}

// False on quit.
bool Order(Board& b, const std::string& line) {
    std::istringstream in(line);
    std::string what;
    in >> what;
    if (what == "press") {
        int pin = -1;
        in >> pin;
        Press(b, pin);
    } else if (what == "send") {
        std::vector<uint8_t> r;
        unsigned v;
        while (in >> std::hex >> v) r.push_back(uint8_t(v));
        Send(b, r);
    } else if (what == "len") {
        size_t n = 0;
        in >> n;
        b.replyLength = n ? n : kReportLength;
    } else if (what == "stall") {
        std::string how;
        in >> how;
        b.stalled = how == "on";
    } else if (what == "flood") {
        long n = 0;
        in >> n;
        std::vector<uint8_t> keys = Reply(0x23);
        keys[1] = 1;
        long sent = 0;
        for (long i = 0; i < n; ++i) sent += Send(b, keys);
        std::printf("flood: %ld of %ld sent\n", sent, n);
    } else if (what == "unplug") {
        Unplug(b);
    } else if (what == "replug") {
        Replug(b);
    } else if (what == "quit") {
        return false;
    } else if (!what.empty()) {
        std::fprintf(stderr, "standin: unknown order: %s\n", line.c_str());
    }
    std::printf("ok %s\n", line.c_str());
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: board_standin <hidg node> <control fifo> <seen file> "
                     "<gadget UDC file> <udc name>\n");
        return 2;
    }
    static_assert(padex::device::kMinOutputReportLength == kReportLength);
    Board b;
    b.opt = {argv[1], argv[2], argv[3], argv[4], argv[5]};
    b.seen = std::fopen(b.opt.seen.c_str(), "a");
    // Read-write, so that the FIFO never reads end-of-file between two writers.
    const int control = ::open(b.opt.control.c_str(), O_RDWR | O_NONBLOCK);
    if (!b.seen || control < 0) {
        std::perror("standin");
        return 1;
    }
    OpenFunction(b);
    std::string pending;
    for (;;) {
        pollfd p[2] = {{control, POLLIN, 0}, {b.stalled ? -1 : b.fd, POLLIN, 0}};
        if (::poll(p, 2, 100) < 0 && errno != EINTR) return 1;
        if (p[1].revents & POLLIN) ReadHost(b);
        if (p[0].revents & POLLIN) {
            char chunk[512];
            const ssize_t n = ::read(control, chunk, sizeof chunk);
            if (n > 0) pending.append(chunk, size_t(n));
            size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                if (!Order(b, line)) {
                    CloseFunction(b);
                    return 0;
                }
            }
            if (pending.size() > kMaxControlLine) pending.clear();
        }
    }
}
