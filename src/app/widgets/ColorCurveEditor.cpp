/*
 * Edits the control points of one channel of a TIEColorCurve with the mouse and paints that
 * channel's lookup table over a histogram. Every edit copies the channel's points out, changes the
 * copy and writes it back through Store, which repaints and emits curveChanged. fDragging holds
 * the index of the point under the mouse from press to release, with -1 meaning no drag. Curve
 * values 0..255 map onto a square plot inside a small margin, with y growing upward.
 */
#include "app/widgets/ColorCurveEditor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace tavelo {

static constexpr double kMargin = 6;
static constexpr double kPointRadius = 4;
// How far beyond the plot a dragged point may go before it is removed.
static constexpr double kDragOffDistance = 24;

// Height follows width through the size policy, and the curves start out reset.
TIEColorCurveEditor::TIEColorCurveEditor(const QString& objectName, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    setMinimumSize(120, 120);
    fCurve.ResetAllCurves();
}

void TIEColorCurveEditor::SetChannel(TIECurveChannel channel) {
    // An out-of-range channel falls back to the master curve. The drag is dropped because its
    // index belonged to the old channel.
    if (channel >= TIEColorCurve::kChannels) channel = ieccRGB;
    fCurve.SelectedChannel = channel;
    fDragging = -1;
    update();
}

void TIEColorCurveEditor::ResetAllCurves() {
    fCurve.ResetAllCurves();
    fDragging = -1;
    update();
}

void TIEColorCurveEditor::ReadCurveFromStr(const std::string& text) {
    // Cleared first because the loaded points may be numbered differently.
    fDragging = -1;
    fCurve.ReadCurveFromStr(text);
    update();
}

void TIEColorCurveEditor::SetHistogram(const TImageHistogram& histogram) {
    fHistogram = histogram;
    update();
}

std::vector<TIEColorCurve::TPoint> TIEColorCurveEditor::Points() const {
    std::vector<TIEColorCurve::TPoint> pts;
    for (int i = 0; i < PointCount(); ++i) pts.push_back(fCurve.GetCurvePoint(Channel(), i));
    return pts;
}

void TIEColorCurveEditor::Store(const std::vector<TIEColorCurve::TPoint>& pts) {
    fCurve.SetCurvePoints(Channel(), pts.data(), int32_t(pts.size()));
    update();
    emit curveChanged();
}

// Returns -1 when the channel is full or a point already sits at the clamped x. Example: with
// points at x 0, 128 and 255, a click at x 64 is inserted at index 1.
int TIEColorCurveEditor::AddPoint(int x, int y) {
    auto pts = Points();
    if (int(pts.size()) >= TIEColorCurve::kMaxPoints) return -1;
    x = std::clamp(x, 0, 255);
    y = std::clamp(y, 0, 255);
    // Points stay ordered by x with no two at the same x.
    auto it = std::lower_bound(pts.begin(), pts.end(), x, [](const auto& p, int v) { return p.x < v; });
    if (it != pts.end() && it->x == x) return -1;
    const int index = int(it - pts.begin());
    pts.insert(it, {x, y});
    Store(pts);
    return index;
}

void TIEColorCurveEditor::MovePoint(int index, int x, int y) {
    auto pts = Points();
    if (index < 0 || index >= int(pts.size())) return;
    // A point stays strictly between its neighbours: with neighbours at 40 and 90 its x is kept
    // within 41..89. If the neighbours leave no room, the point sits at the lower bound.
    const int lo = index > 0 ? pts[size_t(index) - 1].x + 1 : 0;
    const int hi = index + 1 < int(pts.size()) ? pts[size_t(index) + 1].x - 1 : 255;
    pts[size_t(index)] = {std::clamp(x, lo, std::max(lo, hi)), std::clamp(y, 0, 255)};
    Store(pts);
}

bool TIEColorCurveEditor::RemovePoint(int index) {
    auto pts = Points();
    // The two end points carry the curve's range; they move but do not go.
    if (index <= 0 || index >= int(pts.size()) - 1) return false;
    pts.erase(pts.begin() + index);
    Store(pts);
    return true;
}

QRectF TIEColorCurveEditor::PlotRect() const {
    // The largest square that fits inside the margins, at least 10 pixels a side.
    const double side = std::max(10.0, std::min(width(), height()) - 2 * kMargin);
    return {kMargin, kMargin, side, side};
}

QPointF TIEColorCurveEditor::ToWidget(int x, int y) const {
    const QRectF r = PlotRect();
    // y is flipped, so curve value 0 is at the bottom of the plot and 255 at the top.
    return {r.left() + r.width() * x / 255.0, r.bottom() - r.height() * y / 255.0};
}

QPoint TIEColorCurveEditor::FromWidget(const QPointF& p) const {
    const QRectF r = PlotRect();
    // Positions off the plot give values outside 0..255; AddPoint and MovePoint clamp them.
    return {int(std::lround((p.x() - r.left()) / r.width() * 255.0)),
            int(std::lround((r.bottom() - p.y()) / r.height() * 255.0))};
}

int TIEColorCurveEditor::PointAt(const QPointF& p) const {
    for (int i = 0; i < PointCount(); ++i) {
        const auto pt = fCurve.GetCurvePoint(Channel(), i);
        const QPointF w = ToWidget(pt.x, pt.y);
        // The hit box is a square reaching 3 pixels beyond the drawn radius each way; when boxes
        // overlap, the lowest index wins.
        if (std::abs(w.x() - p.x()) <= kPointRadius + 3 && std::abs(w.y() - p.y()) <= kPointRadius + 3) return i;
    }
    return -1;
}

void TIEColorCurveEditor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = PlotRect();
    p.fillRect(r, palette().color(QPalette::Base));
    PaintHistogram(p, r, fHistogram, hdRGB, THistogramStyle::FilledLines, 0.45);
    const QColor text = palette().color(QPalette::WindowText);
    // A faint grid in the text colour at quarter steps, plus the identity diagonal.
    p.setPen(QColor(text.red(), text.green(), text.blue(), 45));
    for (int i = 1; i < 4; ++i) {
        p.drawLine(QPointF(r.left() + r.width() * i / 4, r.top()), QPointF(r.left() + r.width() * i / 4, r.bottom()));
        p.drawLine(QPointF(r.left(), r.top() + r.height() * i / 4), QPointF(r.right(), r.top() + r.height() * i / 4));
    }
    p.drawLine(r.bottomLeft(), r.topRight());
    p.setRenderHint(QPainter::Antialiasing);
    static const QColor kCurveColor[4] = {QColor(235, 235, 235), QColor(235, 80, 80), QColor(80, 210, 80),
                                          QColor(90, 130, 255)};
    const uint8_t* table = fCurve.Table(Channel());
    QPainterPath path;
    // Traces all 256 table entries, so the drawn line is the lookup table itself.
    for (int i = 0; i < 256; ++i) {
        const QPointF w = ToWidget(i, table[i]);
        if (i == 0) path.moveTo(w);
        else path.lineTo(w);
    }
    // Channel() & 3 keeps the colour index within the four entries.
    p.setPen(QPen(kCurveColor[Channel() & 3], 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setBrush(palette().color(QPalette::Base));
    for (int i = 0; i < PointCount(); ++i) {
        const auto pt = fCurve.GetCurvePoint(Channel(), i);
        // The dragged point is outlined in the highlight colour.
        p.setPen(QPen(i == fDragging ? palette().color(QPalette::Highlight) : kCurveColor[Channel() & 3], 1.5));
        p.drawEllipse(ToWidget(pt.x, pt.y), kPointRadius, kPointRadius);
    }
}

void TIEColorCurveEditor::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isEnabled()) return QWidget::mousePressEvent(e);
    fDragging = PointAt(e->position());
    // A press on empty space inside the plot, or up to the point radius beyond it, adds a point
    // and starts dragging it at once.
    if (fDragging < 0 && PlotRect().adjusted(-kPointRadius, -kPointRadius, kPointRadius, kPointRadius)
                             .contains(e->position())) {
        const QPoint v = FromWidget(e->position());
        fDragging = AddPoint(v.x(), v.y());
    }
    update();
}

void TIEColorCurveEditor::mouseMoveEvent(QMouseEvent* e) {
    if (fDragging < 0) return QWidget::mouseMoveEvent(e);
    const QRectF off = PlotRect().adjusted(-kDragOffDistance, -kDragOffDistance, kDragOffDistance, kDragOffDistance);
    // Leaving the enlarged area removes inner points only; the end points are moved and clamped
    // instead.
    if (!off.contains(e->position()) && fDragging > 0 && fDragging < PointCount() - 1) {
        const int index = fDragging;
        // Cleared before the removal, so the remaining moves of this drag do nothing.
        fDragging = -1;
        RemovePoint(index);
        return;
    }
    const QPoint v = FromWidget(e->position());
    MovePoint(fDragging, v.x(), v.y());
}

void TIEColorCurveEditor::mouseReleaseEvent(QMouseEvent* e) {
    fDragging = -1;
    update();
    QWidget::mouseReleaseEvent(e);
}

void TIEColorCurveEditor::mouseDoubleClickEvent(QMouseEvent* e) {
    const int i = PointAt(e->position());
    // Removes the point under the cursor, if any; RemovePoint refuses the two end points.
    fDragging = -1;
    if (i >= 0) RemovePoint(i);
}

}  // namespace tavelo
