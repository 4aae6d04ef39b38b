/*
 * Converts a physical point to logical coordinates through the first region that holds it.
 */
#include "platform/portal/EisRegions.h"

namespace padex::platform::portal {
namespace {

struct Physical {
    double x, y, width, height;
};

Physical PhysicalOf(const EisRegion& r) {
    const double s = r.scale > 0 ? r.scale : 1;
    return {r.x * s, r.y * s, r.width * s, r.height * s};
}

bool Holds(const Physical& p, double x, double y) {
    // Right and bottom edges are excluded, so adjoining screens do not both claim their border.
    return x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height;
}

}  // namespace

std::optional<EisPoint> ToEisPoint(const std::vector<EisRegion>& regions, int x, int y) {
    for (const EisRegion& r : regions) {
        if (r.width <= 0 || r.height <= 0) continue;
        if (!Holds(PhysicalOf(r), x, y)) continue;
        const double s = r.scale > 0 ? r.scale : 1;
        // At scale 2, a region at 100,0 of 800 by 600 turns 1000,300 into 500,150, with centre
        // 500,300.
        return EisPoint{x / s, y / s, r.x + r.width / 2, r.y + r.height / 2};
    }
    return std::nullopt;
}

}  // namespace padex::platform::portal
