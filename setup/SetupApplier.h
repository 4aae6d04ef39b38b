#pragma once
// Applies a setup to one board: each pin's command in turn, the next one only once the board
// has confirmed the last (reply 0x10) or the time-out has passed, progress as log lines, and
// at the end which pins were set and which were not. What a confirmed pin needs beyond the
// board (the record, the pin's list file) is the caller's, through the confirmed callback.
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

#include "device/Protocol.h"
#include "setup/PinSetup.h"

namespace padex::setup {

class SetupApplier : public QObject {
    Q_OBJECT
public:
    static constexpr int kConfirmTimeoutMs = 1500;

    // False when the command could not be written (no board, a failed write).
    using Send = std::function<bool(const device::CommandReport&)>;
    // The board confirmed the pin: record it, write its list. False, with a reason, when
    // that failed; the pin then counts as not set.
    using Confirmed = std::function<bool(const PinSetup&, QString* problem)>;

    // The pins must have passed the setup file's checks (ParseSetup): each builds a command.
    SetupApplier(std::vector<PinSetup> pins, Send send, Confirmed confirmed,
                 int timeoutMs = kConfirmTimeoutMs, QObject* parent = nullptr);

    void start();
    // Every reply of the board while the setup is applied.
    void reply(const uint8_t* data, size_t size);
    bool running() const { return running_; }
    const std::vector<int>& setPins() const { return set_; }
    const std::vector<int>& unsetPins() const { return unset_; }

signals:
    void progress(const QString& line);
    // Once, after the last pin; ok when every pin was set.
    void finished(bool ok);

private:
    void next();
    void done(bool confirmed);

    std::vector<PinSetup> pins_;
    Send send_;
    Confirmed confirmed_;
    QTimer timer_;
    size_t at_ = 0;
    bool waiting_ = false;
    bool running_ = false;
    std::vector<int> set_;
    std::vector<int> unset_;
};

// "1, 3, 5" (or "-" for none).
QString PinList(const std::vector<int>& pins);

}  // namespace padex::setup
