#pragma once
#include <QWidget>

#include "app/widgets/HistogramBox.h"
#include "core/processing/ColorCurve.h"

namespace tavelo {

// The colour curve editor: one master curve and one per colour channel over
// the displayed image's histogram. A click adds a point (up to 32 per channel),
// dragging moves it, dragging it off the editor or double-clicking removes it;
// the two end points stay. Every change emits CurveChanged.
class TIEColorCurveEditor : public QWidget {
    Q_OBJECT
public:
    explicit TIEColorCurveEditor(const QString& objectName, QWidget* parent = nullptr);

    TIECurveChannel Channel() const { return fCurve.SelectedChannel; }
    // Shows another channel's curve (no change signal: the curves stay as they are).
    void SetChannel(TIECurveChannel channel);
    const TIEColorCurve& Curve() const { return fCurve; }
    bool CurveSpecified() const { return fCurve.CurveSpecified(); }
    std::string WriteCurveToStr() const { return fCurve.WriteCurveToStr(); }
    // Both without a change signal: the program's own writes.
    void ResetAllCurves();
    void ReadCurveFromStr(const std::string& text);
    void SetHistogram(const TImageHistogram& histogram);

    // The edits the mouse makes, on the shown channel; each emits CurveChanged.
    // AddPoint returns the new point's index, -1 when the channel is full or x is taken.
    int AddPoint(int x, int y);
    void MovePoint(int index, int x, int y);
    bool RemovePoint(int index);
    int PointCount() const { return fCurve.GetCurvePointCount(Channel()); }

    // Mapping between curve values (0..255) and widget pixels.
    QPointF ToWidget(int x, int y) const;
    QPoint FromWidget(const QPointF& p) const;

    QSize sizeHint() const override { return {220, 220}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w; }

signals:
    void curveChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    QRectF PlotRect() const;
    int PointAt(const QPointF& p) const;
    std::vector<TIEColorCurve::TPoint> Points() const;
    void Store(const std::vector<TIEColorCurve::TPoint>& pts);

    TIEColorCurve fCurve;
    TImageHistogram fHistogram;
    int fDragging = -1;
};

}  // namespace tavelo
