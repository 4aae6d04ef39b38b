#include "platform/portal/Streams.h"

#include <algorithm>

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

}  // namespace

bool PlacesKnown(const std::vector<Stream>& streams) {
    return streams.size() <= 1 ||
           std::all_of(streams.begin(), streams.end(), [](const Stream& s) { return s.placed; });
}

std::optional<StreamPoint> ToStreamPoint(const std::vector<Stream>& streams, int x, int y,
                                         PointerSpace space) {
    for (const Stream& s : streams) {
        if (Distance(s, x, y) != 0) continue;
        if (space == PointerSpace::Desktop) return StreamPoint{s.node, double(x), double(y)};
        return StreamPoint{s.node, double(static_cast<long long>(x) - s.x),
                           double(static_cast<long long>(y) - s.y)};
    }
    return std::nullopt;
}

}  // namespace padex::platform::portal
