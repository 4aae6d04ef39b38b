#include "ops/CoordinatePicker.h"

#include <algorithm>

namespace padex::ops {

void PickerState::press(QPoint at) {
    dragging_ = true;
    start_ = last_ = at;  // a band left from an earlier drag goes
}

void PickerState::move(QPoint at) {
    if (dragging_) last_ = at;
}

PickerState::Release PickerState::release(QPoint at) {
    if (!dragging_) return Release::None;
    dragging_ = false;
    if (at == start_) return Release::Pick;
    if (at.x() == start_.x() || at.y() == start_.y()) return Release::NoRegion;
    // The pixels between the corners: a drag from 100,100 to 300,250 is 200 x 150 pixels from
    // 100,100, as is one from 300,250 to 100,100.
    region_ = QRect(QPoint(std::min(at.x(), start_.x()), std::min(at.y(), start_.y())),
                    QSize(std::abs(at.x() - start_.x()), std::abs(at.y() - start_.y())));
    return Release::Ask;
}

void PickerState::declined(QPoint at) { start_ = last_ = at; }

std::optional<QRect> PickerState::band() const {
    if (start_ == last_) return std::nullopt;
    // Corner pixels both inside, whichever way the drag went (QRect::normalized would move
    // them by one).
    return QRect(QPoint(std::min(start_.x(), last_.x()), std::min(start_.y(), last_.y())),
                 QPoint(std::max(start_.x(), last_.x()), std::max(start_.y(), last_.y())));
}

QString PickerState::PickText(QPoint at) { return QStringLiteral("%1,%2").arg(at.x()).arg(at.y()); }

QString PickerState::CoordinateText(QPoint at) {
    return QStringLiteral("X=%1,Y=%2     ").arg(at.x()).arg(at.y());
}

}  // namespace padex::ops
