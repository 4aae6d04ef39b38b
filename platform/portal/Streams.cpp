#include "platform/portal/Streams.h"

#include <algorithm>
#include <limits>

namespace padex::platform::portal {
namespace {

// Squared distance from the point to the monitor (0 inside it); a monitor of unknown size
// holds every point right and below of its corner.
long long Distance(const Stream& s, int x, int y) {
    auto axis = [](long long v, long long lo, long long size) -> long long {
        if (v < lo) return lo - v;
        if (size > 0 && v >= lo + size) return v - (lo + size - 1);
        return 0;
    };
    const long long dx = axis(x, s.x, s.width), dy = axis(y, s.y, s.height);
    return dx * dx + dy * dy;
}

double Clamp(long long v, long long size) {
    if (v < 0) return 0;
    if (size > 0 && v > size - 1) return double(size - 1);
    return double(v);
}

}  // namespace

std::optional<StreamPoint> ToStreamPoint(const std::vector<Stream>& streams, int x, int y,
                                         PointerSpace space) {
    if (streams.empty()) return std::nullopt;
    if (space == PointerSpace::Desktop)
        return StreamPoint{streams.front().node, double(x), double(y)};
    const Stream* best = &streams.front();
    long long bestDistance = std::numeric_limits<long long>::max();
    for (const Stream& s : streams) {
        const long long d = Distance(s, x, y);
        if (d < bestDistance) best = &s, bestDistance = d;
    }
    return StreamPoint{best->node, Clamp(static_cast<long long>(x) - best->x, best->width),
                       Clamp(static_cast<long long>(y) - best->y, best->height)};
}

}  // namespace padex::platform::portal
