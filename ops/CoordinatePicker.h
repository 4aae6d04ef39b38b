#pragma once
// What the coordinate picker does with the left button, apart from any drawing: a press and
// release on one point picks it; a drag offers the region between the two corners. Points are
// physical desktop pixels, the ones the runner's clicks land on.
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

namespace padex::ops {

class PickerState {
public:
    enum class Release {
        None,      // no left press on the picker before: nothing happens
        Pick,      // released where pressed: pickText() is the parameter, the picker closes
        NoRegion,  // released on the start row or column: nothing asked, the picker stays
        Ask,       // a region: region() is what a Yes saves
    };

    // A left-button press; other buttons do nothing.
    void press(QPoint at);
    void move(QPoint at);
    // A left-button release: first the click (a pick when the pointer stands where the press
    // was), then the end of the drag.
    Release release(QPoint at);
    // The answer No: the band is erased.
    void declined(QPoint at);

    bool dragging() const { return dragging_; }
    // The rubber band as shown: from the last press to where the pointer was last dragged
    // (it stays after a release without a question until the next press); none while both
    // corners coincide.
    std::optional<QRect> band() const;
    // The region of the last release that asked, corners ordered whichever way the drag
    // went; its width and height are the distances between them.
    QRect region() const { return region_; }

    // "%d,%d": the edit text of a picked point.
    static QString PickText(QPoint at);
    // "X=%d,Y=%d" and five blanks, drawn opaquely so that they cover a longer text before.
    static QString CoordinateText(QPoint at);

private:
    QPoint start_, last_;
    QRect region_;
    bool dragging_ = false;
};

}  // namespace padex::ops
