/*
 * Draws the program's line icons by hand on a 16-unit grid, which the painter scales to the
 * requested pixel size so one drawing serves every size. MakePixmap paints one kind in one colour.
 * MakeIcon gathers five sizes plus a grey disabled pixmap, and NewToolButton puts such an icon on
 * a flat tool button that takes no focus. DrawArrowArc is shared by the two turn icons and the
 * reset icon.
 */
#include "app/widgets/Icons.h"

#include <QToolButton>

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace tavelo {

// Angles are in Qt's sixteenths of a degree, counter-clockwise from three o'clock. With left set
// the arc runs from 30° through 270° and leaves its gap on the right; otherwise it mirrors that
// from 150°.
static void DrawArrowArc(QPainter& p, const QRectF& r, bool left) {
    // A three-quarter circle with an arrow head at its open end.
    const int start = left ? 30 : 150;
    const int span = left ? 270 : -270;
    p.drawArc(r, start * 16, span * 16);
    // The head sits 7% in from the gap's side and 28% down from the top, next to the arc's
    // starting end.
    const QPointF tip = left ? QPointF(r.right() - r.width() * 0.07, r.top() + r.height() * 0.28)
                             : QPointF(r.left() + r.width() * 0.07, r.top() + r.height() * 0.28);
    const double s = r.width() * 0.28;
    QPainterPath head;
    head.moveTo(tip);
    // Two strokes from the tip, each 28% of the width long: one mostly sideways and one mostly
    // upwards.
    head.lineTo(tip + QPointF(left ? -s : s, -s * 0.15));
    head.moveTo(tip);
    head.lineTo(tip + QPointF(left ? s * 0.15 : -s * 0.15, -s));
    p.drawPath(head);
}

QPixmap MakePixmap(TIconKind kind, int size, const QColor& color) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Pixels per grid unit. A 24-pixel icon gives 1.5.
    const double u = size / 16.0;
    // The painter's scale also scales pen widths. The pen set here is replaced below by one 1.4
    // units wide, which draws at 1.4·u pixels.
    QPen pen(color, 1.4 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.scale(u, u);
    QPen thin = pen;
    thin.setWidthF(1.4);
    p.setPen(thin);
    switch (kind) {
        case TIconKind::Logo: {
            // The logo has no outline: a gradient tile with a white T built from two rectangles.
            p.setPen(Qt::NoPen);
            QLinearGradient g(0, 0, 16, 16);
            g.setColorAt(0, QColor(255, 168, 64));
            g.setColorAt(1, QColor(214, 72, 92));
            p.setBrush(g);
            p.drawRoundedRect(QRectF(1, 1, 14, 14), 3.5, 3.5);
            p.setBrush(QColor(255, 255, 255, 235));
            QPainterPath t;
            t.addRect(QRectF(4, 4, 8, 2.2));
            t.addRect(QRectF(6.9, 4, 2.2, 8.5));
            p.drawPath(t);
            break;
        }
        case TIconKind::Zoom:
            // A lens circle with a handle towards the lower right.
            p.drawEllipse(QRectF(2, 2, 8.5, 8.5));
            p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
            break;
        case TIconKind::Hand: {
            QPainterPath h;
            // Four finger strokes of different lengths, a curved palm joining the outer two, and a
            // thumb pointing left.
            h.moveTo(4.5, 9);
            h.lineTo(4.5, 4.5);
            h.moveTo(7, 8);
            h.lineTo(7, 2.5);
            h.moveTo(9.5, 8);
            h.lineTo(9.5, 3);
            h.moveTo(12, 8.5);
            h.lineTo(12, 5);
            h.moveTo(4.5, 9);
            h.cubicTo(4.5, 13, 6, 14.5, 8.5, 14.5);
            h.cubicTo(11, 14.5, 12, 13, 12, 10.5);
            h.lineTo(12, 8.5);
            h.moveTo(4.5, 9);
            h.lineTo(2.5, 7.5);
            p.drawPath(h);
            break;
        }
        case TIconKind::Crop:
            // Two L-shaped crop marks that overlap in the middle.
            p.drawPolyline(QPolygonF({QPointF(4, 1.5), QPointF(4, 12), QPointF(14.5, 12)}));
            p.drawPolyline(QPolygonF({QPointF(1.5, 4), QPointF(12, 4), QPointF(12, 14.5)}));
            break;
        case TIconKind::TurnLeft: DrawArrowArc(p, QRectF(3, 3, 10, 10), false); break;
        case TIconKind::TurnRight: DrawArrowArc(p, QRectF(3, 3, 10, 10), true); break;
        case TIconKind::AutoGeneral:
        case TIconKind::AutoTone:
        case TIconKind::AutoWhite: {
            // A wand with a spark; the spark's fill tells the three kinds apart.
            p.drawLine(QPointF(2, 14), QPointF(10, 6));
            QPainterPath star;
            const QPointF c(11.5, 4.5);
            // Eight points 45° apart, alternating radius 3.6 and 1.3, make a four-pointed star
            // around c.
            for (int i = 0; i < 8; ++i) {
                const double r = (i % 2) ? 1.3 : 3.6;
                const double a = i * 3.14159265 / 4;
                const QPointF pt = c + QPointF(r * std::cos(a), r * std::sin(a));
                if (i == 0) star.moveTo(pt); else star.lineTo(pt);
            }
            star.closeSubpath();
            // Only the spark's fill differs between the three auto kinds: yellow, light blue or
            // white.
            const QColor fill = kind == TIconKind::AutoGeneral ? QColor(255, 210, 90)
                              : kind == TIconKind::AutoTone    ? QColor(150, 200, 255)
                                                               : QColor(255, 255, 255);
            p.setBrush(fill);
            p.drawPath(star);
            break;
        }
        case TIconKind::ResetAll:
            // A clock face turned back: the history of edits undone.
            DrawArrowArc(p, QRectF(2.5, 2.5, 11, 11), false);
            // Clock hands from the centre (8, 8) of the arc's square.
            p.drawPolyline(QPolygonF({QPointF(8, 5), QPointF(8, 8.3), QPointF(10.3, 9.6)}));
            break;
        case TIconKind::BeforeAfter: {
            // A frame split down the middle, its left half filled: before and after.
            p.drawRect(QRectF(2, 3, 12, 10));
            p.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
            // The left half is filled in the pen's colour, so it follows the colour the icon is
            // drawn in.
            p.fillRect(QRectF(2.5, 3.5, 5.5, 9), p.pen().color());
            break;
        }
        case TIconKind::Clipping: {
            // A histogram touching both walls, its two ends marked in blue and red.
            p.drawPolyline(QPolygonF({QPointF(2, 13.5), QPointF(2, 6), QPointF(5, 10), QPointF(8, 5), QPointF(11, 9),
                                      QPointF(14, 3), QPointF(14, 13.5), QPointF(2, 13.5)}));
            // A blue square at the top left and a red bar at the top right.
            p.fillRect(QRectF(1, 1, 3, 3), QColor(90, 150, 255));
            p.fillRect(QRectF(12, 0.5, 3.5, 2), QColor(255, 80, 80));
            break;
        }
        case TIconKind::Previous:
            // Chevrons pointing left for Previous and right for Next.
            p.drawPolyline(QPolygonF({QPointF(10, 3), QPointF(5, 8), QPointF(10, 13)}));
            break;
        case TIconKind::Next:
            p.drawPolyline(QPolygonF({QPointF(6, 3), QPointF(11, 8), QPointF(6, 13)}));
            break;
        case TIconKind::Mark:
            p.drawRoundedRect(QRectF(2, 2, 12, 12), 2, 2);
            p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5.5)}));
            break;
        case TIconKind::MarkAll:
            // A front box with a check mark, and the corner of a second box behind it.
            p.drawRoundedRect(QRectF(4, 4, 10.5, 10.5), 2, 2);
            p.drawPolyline(QPolygonF({QPointF(1.5, 11), QPointF(1.5, 1.5), QPointF(11, 1.5)}));
            p.drawPolyline(QPolygonF({QPointF(6.5, 9.5), QPointF(8.5, 11.5), QPointF(12, 7)}));
            break;
        case TIconKind::Cancel:
        // Cancel and Close draw the same cross.
        case TIconKind::Close:
            p.drawLine(QPointF(4, 4), QPointF(12, 12));
            p.drawLine(QPointF(12, 4), QPointF(4, 12));
            break;
        case TIconKind::Minimize: p.drawLine(QPointF(3.5, 8.5), QPointF(12.5, 8.5)); break;
        case TIconKind::Maximize: p.drawRect(QRectF(3.5, 3.5, 9, 9)); break;
        case TIconKind::Restore:
            p.drawRect(QRectF(3, 5.5, 7.5, 7.5));
            // A front window with the visible edges of a second window behind it.
            p.drawPolyline(QPolygonF({QPointF(5.5, 5.5), QPointF(5.5, 3), QPointF(13, 3), QPointF(13, 10.5),
                                      QPointF(10.5, 10.5)}));
            break;
        case TIconKind::Update: {
            // A filled blue disc with a white arrow pointing down onto a line. Its pen is set in
            // grid units, since the painter is already scaled.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(61, 111, 180));
            p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
            p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawLine(QPointF(8, 3.5), QPointF(8, 11));
            p.drawPolyline(QPolygonF({QPointF(4.8, 8), QPointF(8, 11.3), QPointF(11.2, 8)}));
            p.drawLine(QPointF(4.5, 13), QPointF(11.5, 13));
            break;
        }
    }
    return pm;
}

QIcon MakeIcon(TIconKind kind, const QColor& color) {
    QIcon icon;
    // Five sizes, so QIcon can pick a pixmap close to the size each button asks for.
    for (int s : {16, 20, 24, 32, 48}) icon.addPixmap(MakePixmap(kind, s, color));
    // The disabled look is a single 20-pixel grey pixmap, whatever colour was asked for.
    icon.addPixmap(MakePixmap(kind, 20, QColor(110, 110, 115)), QIcon::Disabled);
    return icon;
}

QToolButton* NewToolButton(QWidget* parent, const char* name, TIconKind icon, bool checkable) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(MakeIcon(icon));
    // 20 pixels, matching one of the sizes MakeIcon draws.
    b->setIconSize(QSize(20, 20));
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace tavelo
