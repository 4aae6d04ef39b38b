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
std::optional<StreamPoint> ToStreamPoint(const std::vector<Stream>& streams, int x, int y,
                                         PointerSpace space);

}  // namespace padex::platform::portal
