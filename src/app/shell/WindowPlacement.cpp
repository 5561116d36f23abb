/*
 * Chooses the main window's rectangle from stored settings and the screens' available areas.
 * AvailableScreenAreas lists the primary screen's area first, and FitWindowGeometry takes areas[0]
 * as the primary, so the two must keep that order.
 */
#include "app/shell/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace tavelo {

QList<QRect> AvailableScreenAreas() {
    QList<QRect> areas;
    // With no primary screen the list holds only the other screens, possibly none.
    if (QScreen* primary = QGuiApplication::primaryScreen()) areas << primary->availableGeometry();
    for (QScreen* s : QGuiApplication::screens())
        if (s != QGuiApplication::primaryScreen()) areas << s->availableGeometry();
    return areas;
}

static bool SizeFits(const QSize& size, const QRect& area) {
    return size.width() <= area.width() && size.height() <= area.height();
}

bool FitsSomeArea(const QRect& r, const QList<QRect>& areas) {
    return std::any_of(areas.begin(), areas.end(), [&](const QRect& a) { return a.contains(r); });
}

static QRect CentredIn(const QRect& area, const QSize& size) {
    return QRect(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2,
                 size.width(), size.height());
}

QRect FitWindowGeometry(const TStoredPlacement& stored, const QSize& designed, const QList<QRect>& areas) {
    if (areas.isEmpty()) return QRect(QPoint(stored.x.value_or(0), stored.y.value_or(0)), designed);
    const QRect& primary = areas.front();
    const QSize size(stored.w.value_or(designed.width()), stored.h.value_or(designed.height()));
    // The first area, primary first, that is large enough for the size.
    const auto home = std::find_if(areas.begin(), areas.end(), [&](const QRect& a) { return SizeFits(size, a); });
    if (size.isEmpty() || home == areas.end())
        return CentredIn(primary, designed.boundedTo(primary.size()));
    // A missing coordinate is the one that centres the window on the primary screen.
    const QRect centred = CentredIn(primary, size);
    const QRect wanted(QPoint(stored.x.value_or(centred.x()), stored.y.value_or(centred.y())), size);
    if (FitsSomeArea(wanted, areas)) return wanted;
    // For example, a stored 800 x 600 at x 3000 with a single 1920 x 1040 area at the origin fits
    // nowhere, so it lands at (560, 220).
    return CentredIn(*home, size);
}

}  // namespace tavelo
