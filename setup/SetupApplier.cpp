/*
 * Takes the pins through send, wait and confirm, one at a time. next() sends the command of the
 * pin at at_ and leaves waiting_ set with the timer running. A confirming reply or the time-out
 * clears waiting_ and leads to done(), which files the pin as set or unset, advances at_ and calls
 * next() again. The steps run from timers, so an event loop has to be running.
 */
#include "setup/SetupApplier.h"
#include <QCoreApplication>

namespace padex::setup {

namespace {

constexpr uint8_t kConfirmCode = 0x10;

}  // namespace

QString PinList(const std::vector<int>& pins) {
    if (pins.empty()) return QStringLiteral("-");
    QStringList out;
    for (int p : pins) out << QString::number(p);
    return out.join(QStringLiteral(", "));
}

SetupApplier::SetupApplier(std::vector<PinSetup> pins, Send send, Confirmed confirmed,
                           int timeoutMs, QObject* parent)
    : QObject(parent),
      pins_(std::move(pins)),
      send_(std::move(send)),
      confirmed_(std::move(confirmed)) {
    timer_.setSingleShot(true);
    timer_.setInterval(timeoutMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!waiting_) return;
        waiting_ = false;
        emit progress(QCoreApplication::translate("SetupApplier", "引脚%1未设置：板子没有确认")
                          .arg(pins_[at_].pin));
        done(false);
    });
}

void SetupApplier::start() {
    if (running_) return;
    running_ = true;
    emit progress(
        QCoreApplication::translate("SetupApplier", "应用设置：共%1个引脚").arg(pins_.size()));
    // Later: the signal may reach a caller that has not finished connecting.
    QTimer::singleShot(0, this, [this] { next(); });
}

void SetupApplier::next() {
    // A pin whose command cannot be built or written is filed as unset and the loop goes on. Once
    // one is sent the loop returns with at_ still on it, because done() looks the pin up there.
    while (at_ < pins_.size()) {
        const PinSetup& pin = pins_[at_];
        const PinCommand command = BuildPinCommand(pin);
        if (command.command && send_(*command.command)) {
            // section() drops the leading pin number, which the message already gives.
            emit progress(QCoreApplication::translate("SetupApplier", "引脚%1：%2 已发送，等待确认")
                              .arg(pin.pin)
                              .arg(DescribePin(pin).section(QStringLiteral(": "), 1)));
            waiting_ = true;
            timer_.start();
            return;
        }
        emit progress(
            QCoreApplication::translate("SetupApplier", "引脚%1未设置：无法发送").arg(pin.pin));
        unset_.push_back(pin.pin);
        ++at_;
    }
    running_ = false;
    emit progress(
        QCoreApplication::translate("SetupApplier", "设置完成：已设置引脚 %1；未设置引脚 %2")
            .arg(PinList(set_), PinList(unset_)));
    emit finished(unset_.empty());
}

void SetupApplier::done(bool confirmed) {
    const PinSetup& pin = pins_[at_];
    if (confirmed) {
        QString problem;
        // A confirmed pin still counts as unset when the callback fails. Without a callback, the
        // confirmation alone is enough.
        if (confirmed_ && !confirmed_(pin, &problem)) {
            emit progress(QCoreApplication::translate("SetupApplier", "引脚%1已由板子确认，但%2")
                              .arg(pin.pin)
                              .arg(problem));
            unset_.push_back(pin.pin);
        } else {
            emit progress(QCoreApplication::translate("SetupApplier", "引脚%1已设置").arg(pin.pin));
            set_.push_back(pin.pin);
        }
    } else {
        unset_.push_back(pin.pin);
    }
    ++at_;
    next();
}

void SetupApplier::reply(const uint8_t* data, size_t size) {
    // Clearing waiting_ at once means that a repeated confirmation arriving before done() has run
    // is ignored.
    if (!waiting_ || size == 0 || data[0] != kConfirmCode) return;
    waiting_ = false;
    timer_.stop();
    // Once the reply's handler has returned: the next command is not written from inside it.
    QTimer::singleShot(0, this, [this] { done(true); });
}

}  // namespace padex::setup
