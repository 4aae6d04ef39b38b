#include "platform/portal/EisRegions.h"

#include <algorithm>
#include <limits>

namespace padex::platform::portal {
namespace {

struct Physical {
    double x, y, width, height;
};

Physical PhysicalOf(const EisRegion& r) {
    const double s = r.scale > 0 ? r.scale : 1;
    return {r.x * s, r.y * s, r.width * s, r.height * s};
}

double Distance(const Physical& p, double x, double y) {
    auto axis = [](double v, double lo, double size) {
        if (v < lo) return lo - v;
        if (v > lo + size - 1) return v - (lo + size - 1);
        return 0.0;
    };
    const double dx = axis(x, p.x, p.width), dy = axis(y, p.y, p.height);
    return dx * dx + dy * dy;
}

}  // namespace

std::optional<EisPoint> ToEisPoint(const std::vector<EisRegion>& regions, int x, int y) {
    const EisRegion* best = nullptr;
    double bestDistance = std::numeric_limits<double>::max();
    for (const EisRegion& r : regions) {
        if (r.width <= 0 || r.height <= 0) continue;
        const double d = Distance(PhysicalOf(r), x, y);
        if (d < bestDistance) best = &r, bestDistance = d;
    }
    if (!best) return std::nullopt;
    const double s = best->scale > 0 ? best->scale : 1;
    const Physical p = PhysicalOf(*best);
    // Kept on the region's last pixel, not its far edge, which belongs to the next screen.
    const double px = std::clamp(double(x), p.x, p.x + p.width - 1);
    const double py = std::clamp(double(y), p.y, p.y + p.height - 1);
    return EisPoint{px / s, py / s};
}

}  // namespace padex::platform::portal
