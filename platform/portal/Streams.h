#pragma once
// Where a desktop position goes on the remote-desktop portal. The portal moves the pointer to a
// point of a screen-cast stream; GNOME reads that point relative to the stream's monitor, KDE
// (5.27) as a position on the whole desktop.
#include <cstdint>
#include <optional>
#include <vector>

namespace padex::platform::portal {

struct Stream {
    uint32_t node = 0;  // the PipeWire node the portal names the stream by
    int x = 0, y = 0;   // the monitor's place on the desktop (0,0 when the portal gives none)
    int width = 0, height = 0;  // 0 when the portal gives no size
    bool placed = false;        // the portal gave the position
};

enum class PointerSpace { Stream, Desktop };

struct StreamPoint {
    uint32_t node;
    double x, y;
};

// The stream point for the desktop position x,y, on the stream whose monitor holds it: in the
// monitor's own pixels (Stream) or as the desktop position itself (Desktop). nullopt when no
// shared monitor holds the point: a click there would land on some screen's edge instead. A
// monitor of unknown size holds every point right and below of its corner.
// Whether each stream's monitor is known to lie where the streams say: a lone stream without a
// position is taken to lie at 0,0; of several, each needs its position. KDE 5.27 gives none,
// and places a point of any of its streams relative to one and the same monitor, so the others
// cannot be reached at all.
bool PlacesKnown(const std::vector<Stream>& streams);

std::optional<StreamPoint> ToStreamPoint(const std::vector<Stream>& streams, int x, int y,
                                         PointerSpace space);

}  // namespace padex::platform::portal
