// The picker's left-button rules: a pick, a region whichever way the drag went, no question on
// a line, and the band as it stands between them.
#include <gtest/gtest.h>

#include "ops/CoordinatePicker.h"

using namespace padex::ops;
using Release = PickerState::Release;

namespace {

TEST(PickerState, ReleaseDecidesBetweenPickRegionAndNothing) {
    struct Case {
        const char* what;
        QPoint press, release;
        Release outcome;
        QRect region;  // when asked
    } const cases[] = {
        {"still", {640, 360}, {640, 360}, Release::Pick, {}},
        {"down right", {100, 100}, {300, 250}, Release::Ask, {100, 100, 200, 150}},
        {"up left", {300, 250}, {100, 100}, Release::Ask, {100, 100, 200, 150}},
        {"up right", {100, 250}, {300, 100}, Release::Ask, {100, 100, 200, 150}},
        {"one pixel", {5, 5}, {6, 6}, Release::Ask, {5, 5, 1, 1}},
        {"same column", {100, 100}, {100, 250}, Release::NoRegion, {}},
        {"same row", {100, 100}, {300, 100}, Release::NoRegion, {}},
        {"second screen", {2000, 20}, {2000, 20}, Release::Pick, {}},
    };
    for (const Case& c : cases) {
        PickerState s;
        s.press(c.press);
        s.move(c.release);
        EXPECT_EQ(s.release(c.release), c.outcome) << c.what;
        EXPECT_FALSE(s.dragging()) << c.what;
        if (c.outcome == Release::Ask) {
            EXPECT_EQ(s.region(), c.region) << c.what;
        }
    }
}

TEST(PickerState, ReleaseWithoutLeftPressDoesNothing) {
    PickerState s;
    EXPECT_EQ(s.release({10, 10}), Release::None);
    s.press({10, 10});
    EXPECT_EQ(s.release({10, 10}), Release::Pick);
    EXPECT_EQ(s.release({10, 10}), Release::None);  // one release per press
}

TEST(PickerState, BandFollowsTheDragAndStaysUntilTheNextPressOrNo) {
    PickerState s;
    s.move({50, 50});  // moving without a press draws nothing
    EXPECT_FALSE(s.band());
    s.press({100, 100});
    EXPECT_FALSE(s.band());
    s.move({300, 250});
    EXPECT_EQ(s.band(), QRect(QPoint(100, 100), QPoint(300, 250)));
    s.move({40, 30});  // across the start: ordered corners
    EXPECT_EQ(s.band(), QRect(QPoint(40, 30), QPoint(100, 100)));
    s.move({100, 250});
    EXPECT_EQ(s.release({100, 250}), Release::NoRegion);
    s.move({500, 500});  // after the release the band no longer follows
    EXPECT_EQ(s.band(), QRect(QPoint(100, 100), QPoint(100, 250)));
    s.press({7, 7});  // the next press erases it
    EXPECT_FALSE(s.band());
    s.move({20, 20});
    ASSERT_EQ(s.release({20, 20}), Release::Ask);
    s.declined({20, 20});
    EXPECT_FALSE(s.band());
}

TEST(PickerState, Texts) {
    EXPECT_EQ(PickerState::PickText({333, 290}), "333,290");
    EXPECT_EQ(PickerState::PickText({-5, 0}), "-5,0");
    EXPECT_EQ(PickerState::CoordinateText({812, 455}), "X=812,Y=455     ");
}

}  // namespace
