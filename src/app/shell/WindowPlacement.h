#pragma once
#include <QList>
#include <QRect>
#include <optional>

namespace tavelo {

// The window geometry kept in the settings; any value may be missing.
struct TStoredPlacement {
    std::optional<int> x, y, w, h;
};

// The available areas (desktop minus panels) of all screens, the primary first.
QList<QRect> AvailableScreenAreas();

// Whether r lies wholly inside the available area of one screen.
bool FitsSomeArea(const QRect& r, const QList<QRect>& areas);

// Where the main window goes. A stored size that fits no screen counts as absent
// (with its position): the designed size, centred on the primary screen, and
// shrunk to that screen when even the designed size is too large. A size that
// fits but whose stored position leaves the window not wholly on one screen is
// centred with its own size on the first screen it fits. areas[0] is the primary.
QRect FitWindowGeometry(const TStoredPlacement& stored, const QSize& designed, const QList<QRect>& areas);

}  // namespace tavelo
