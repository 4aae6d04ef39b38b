#include "app/InputHold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace padex::app {

namespace {

bool IsInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
    }
}

}  // namespace

InputHold::InputHold(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

InputHold::~InputHold() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void InputHold::hold() { ++holds_; }

void InputHold::release() {
    if (holds_ == 0 || --holds_ > 0) return;
    // Not from inside the handler that ends the script: a held click on the script's own
    // button starts the next run once this one has returned, as it would have waited.
    ++holds_;
    QTimer::singleShot(0, this, [this] {
        --holds_;
        deliver();
    });
}

void InputHold::beginPass() {
    ++passes_;
    deliver();
}

void InputHold::endPass() {
    if (passes_ > 0) --passes_;
}

void InputHold::deliver() {
    if (delivering_) return;
    delivering_ = true;
    // Taken one at a time: what a delivered event starts (a nested run) may hold again,
    // and holds what comes after it in the same order.
    while (!held_.empty() && (holds_ == 0 || passes_ > 0)) {
        Held next = std::move(held_.front());
        held_.pop_front();
        if (next.target) QCoreApplication::sendEvent(next.target, next.event.get());
    }
    delivering_ = false;
}

bool InputHold::eventFilter(QObject* watched, QEvent* event) {
    // Held at the windows, before they pick the widget: delivered later, they find their
    // widget as they would have.
    if (holds_ == 0 || passes_ > 0 || !watched->isWindowType() || !IsInput(event->type()))
        return false;
    if (held_.size() < kMaxHeld)
        held_.push_back({watched, std::unique_ptr<QEvent>(event->clone())});
    return true;
}

}  // namespace padex::app
