#pragma once
// A desktop's side of an EIS connection (libeis) for the portal backend's tests: one seat
// with a keyboard and an absolute pointer with buttons on the regions it is given (or one such
// pointer per region, as a desktop may name one device per screen), and a record of every key,
// move and button that arrives, with the pointer's name where there are several. Runs on a thread
// of its own.
#include <QStringList>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

struct eis;

struct FakeEisRegion {
    unsigned x, y, width, height;
    double scale;
};

class FakeEis {
public:
    explicit FakeEis(std::vector<FakeEisRegion> regions, bool pointerPerRegion = false);
    ~FakeEis();

    // A client's end of a new connection, for ConnectToEIS to hand out; -1 on failure.
    int addClient();
    // Ends every client's connection, as a desktop that stops remote input.
    void disconnectAll();
    QStringList events();
    int connected() const { return connected_; }

private:
    void loop();

    std::vector<FakeEisRegion> regions_;
    bool pointerPerRegion_;
    struct eis* eis_;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::atomic<bool> disconnect_{false};
    std::atomic<int> connected_{0};
    std::mutex mutex_;
    QStringList events_;
    std::thread thread_;
};
