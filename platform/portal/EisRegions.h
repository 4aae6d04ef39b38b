#pragma once
// Where a desktop position goes on an EIS connection: its absolute pointer moves within the
// regions it names, in the desktop's logical coordinates; a region's scale says how many
// physical pixels (the positions a run clicks) one of its units is.
#include <optional>
#include <vector>

namespace padex::platform::portal {

struct EisRegion {
    double x = 0, y = 0;           // logical place on the desktop
    double width = 0, height = 0;  // logical size
    double scale = 1;              // physical pixels per logical unit
};

struct EisPoint {
    double x, y;                      // logical, on the desktop
    double centreX = 0, centreY = 0;  // the middle of the region that holds it
};

// The logical point for the physical position x,y, in the region whose screen holds it.
// nullopt where no region holds it: such a point is on no screen the desktop lets us move on,
// and is not moved to a nearer one (a click there would land where it was not aimed).
std::optional<EisPoint> ToEisPoint(const std::vector<EisRegion>& regions, int x, int y);

}  // namespace padex::platform::portal
