#pragma once
#include <QColor>
#include <QWidget>
#include <vector>

namespace tavelo {

// A horizontal ruler with movable grips (the levels rulers, the hue range).
// Programmatic positions are kept as given, even outside the range: a grip is
// only drawn at the nearest end. Dragging keeps a grip inside the range.
class TRulerBox : public QWidget {
    Q_OBJECT
public:
    TRulerBox(const QString& objectName, double minimum, double maximum, int gripCount, QWidget* parent = nullptr);

    int GripCount() const { return int(fGrips.size()); }
    double GripPosition(int grip) const { return fGrips.at(size_t(grip)).pos; }
    // Moves a grip and emits RulerPosChange, also for the program's own moves.
    void SetGripPosition(int grip, double pos);
    void SetGripColor(int grip, const QColor& c);
    double Minimum() const { return fMin; }
    double Maximum() const { return fMax; }
    void SetDrawScale(bool on) { fDrawScale = on; update(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void rulerPosChange(int grip);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    struct Grip {
        double pos = 0;
        QColor color;
    };
    double XOfPos(double pos) const;
    double PosOfX(double x) const;
    int GripAt(const QPointF& p) const;

    double fMin, fMax;
    std::vector<Grip> fGrips;
    int fDragging = -1;
    bool fDrawScale = true;
};

// The hue spectrum shown above the hue range ruler (0..359 degrees, left to right).
class THueSpectrum : public QWidget {
    Q_OBJECT
public:
    explicit THueSpectrum(const QString& objectName, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {200, 12}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

// A bar filled with a gradient from one colour to another (black to white under
// the output levels).
class TIEGradientBar : public QWidget {
    Q_OBJECT
public:
    TIEGradientBar(const QString& objectName, QColor begin, QColor end, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {200, 10}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor fBegin, fEnd;
};

// Horizontal inset shared by the rulers, the gradient bar and the histogram so
// that value 0 and value 255 line up vertically across them.
inline constexpr int kRulerInset = 6;

}  // namespace tavelo
