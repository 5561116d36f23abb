/*
 * TRulerBox maps values between fMin and fMax onto the widget's width less kRulerInset on each
 * side, draws an optional tick scale and one triangle per grip, and lets a left-button drag move
 * one grip. A press picks the grip with GripAt, each move converts the pointer's x back to a value
 * with PosOfX and passes it to SetGripPosition, and the release ends the drag. THueSpectrum and
 * TIEGradientBar fill the same inset span, so their colours line up with the ruler's values.
 */
#include "app/widgets/Ruler.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace tavelo {

// Half the width of a grip triangle; the triangle is 2 * kGripHalf tall, and GripAt accepts clicks
// up to kGripHalf + 3 = 8 pixels from a grip's tip.
static constexpr int kGripHalf = 5;

TRulerBox::TRulerBox(const QString& objectName, double minimum, double maximum, int gripCount, QWidget* parent)
    : QWidget(parent), fMin(minimum), fMax(maximum), fGrips(size_t(std::max(gripCount, 1))) {
    setObjectName(objectName);
    for (Grip& g : fGrips) g.color = QColor(200, 200, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// 22 pixels holds the 6-pixel ticks above baseline 8 and the 10-pixel triangle below it; without
// the scale, baseline 2 plus 10 fits in 14.
QSize TRulerBox::sizeHint() const { return {200, fDrawScale ? 22 : 14}; }
QSize TRulerBox::minimumSizeHint() const { return {60, fDrawScale ? 22 : 14}; }

void TRulerBox::SetGripPosition(int grip, double pos) {
    // at() throws std::out_of_range for a bad grip index.
    fGrips.at(size_t(grip)).pos = pos;
    update();
    // Emitted even when the value is unchanged, and once per mouse move while dragging.
    emit rulerPosChange(grip);
}

void TRulerBox::SetGripColor(int grip, const QColor& c) {
    fGrips.at(size_t(grip)).color = c;
    update();
}

// Example: width 212 gives w = 200; on a 0..255 range, value 127.5 maps to 6 + 0.5 * 200 = 106. A
// zero-width range divides by 1e-9 and puts every grip at the left inset.
double TRulerBox::XOfPos(double pos) const {
    const double w = std::max(1, width() - 2 * kRulerInset);
    const double p = std::clamp(pos, fMin, fMax);
    return kRulerInset + (p - fMin) / std::max(1e-9, fMax - fMin) * w;
}

// The inverse of XOfPos, clamped so a drag past either end stops there; x = 106 with the numbers
// above gives back 127.5.
double TRulerBox::PosOfX(double x) const {
    const double w = std::max(1, width() - 2 * kRulerInset);
    return std::clamp(fMin + (x - kRulerInset) / w * (fMax - fMin), fMin, fMax);
}

int TRulerBox::GripAt(const QPointF& p) const {
    // -1 means that no grip lies within reach of the click.
    int best = -1;
    double bestDist = kGripHalf + 3;
    // Later grips win ties, so that grips stacked at one end can all be pulled apart.
    for (int i = 0; i < GripCount(); ++i) {
        const double d = std::abs(XOfPos(fGrips[size_t(i)].pos) - p.x());
        if (d <= bestDist) {
            best = i;
            bestDist = d;
        }
    }
    return best;
}

void TRulerBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor line = palette().color(QPalette::WindowText);
    // The y of each grip's tip; the ticks grow upward from it.
    const int baseline = fDrawScale ? 8 : 2;
    if (fDrawScale) {
        p.setPen(QColor(line.red(), line.green(), line.blue(), 110));
        // Nine ticks at eighths of the range; i = 0, 4 and 8 (both ends and the middle) are 6
        // pixels long, the rest 3.
        for (int i = 0; i <= 8; ++i) {
            const double x = XOfPos(fMin + (fMax - fMin) * i / 8.0);
            p.drawLine(QPointF(x, baseline - (i % 4 == 0 ? 6 : 3)), QPointF(x, baseline));
        }
    }
    // Later grips paint over earlier ones, which matches GripAt picking the later grip.
    for (const Grip& g : fGrips) {
        const double x = XOfPos(g.pos);
        QPainterPath tri;
        tri.moveTo(x, baseline);
        tri.lineTo(x - kGripHalf, baseline + 2 * kGripHalf);
        tri.lineTo(x + kGripHalf, baseline + 2 * kGripHalf);
        tri.closeSubpath();
        p.setPen(QPen(QColor(120, 120, 120), 1));
        p.setBrush(g.color);
        p.drawPath(tri);
    }
}

void TRulerBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isEnabled()) return QWidget::mousePressEvent(e);
    // A press away from every grip sets -1, so the moves that follow are ignored; a press alone
    // never moves a grip.
    fDragging = GripAt(e->position());
}

void TRulerBox::mouseMoveEvent(QMouseEvent* e) {
    if (fDragging < 0) return QWidget::mouseMoveEvent(e);
    SetGripPosition(fDragging, PosOfX(e->position().x()));
}

void TRulerBox::mouseReleaseEvent(QMouseEvent* e) {
    // Any button's release ends the drag.
    fDragging = -1;
    QWidget::mouseReleaseEvent(e);
}

THueSpectrum::THueSpectrum(const QString& objectName, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(12);
}

void THueSpectrum::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The same inset as XOfPos, so the spectrum's left edge sits under value 0 of the ruler.
    const QRectF r(kRulerInset, 0, std::max(1, width() - 2 * kRulerInset), height());
    QLinearGradient g(r.topLeft(), r.topRight());
    // Thirteen stops every 30 degrees; h % 360 turns the 360 stop back into hue 0, so both ends
    // are red.
    for (int h = 0; h <= 360; h += 30) g.setColorAt(h / 360.0, QColor::fromHsv(h % 360, 255, 255));
    p.fillRect(r, g);
}

TIEGradientBar::TIEGradientBar(const QString& objectName, QColor begin, QColor end, QWidget* parent)
    : QWidget(parent), fBegin(begin), fEnd(end) {
    setObjectName(objectName);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(10);
}

void TIEGradientBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r(kRulerInset, 0, std::max(1, width() - 2 * kRulerInset), height());
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, fBegin);
    g.setColorAt(1, fEnd);
    p.fillRect(r, g);
}

}  // namespace tavelo
