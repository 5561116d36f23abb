#pragma once
#include <QImage>
#include <QWidget>
#include <array>
#include <cstdint>

namespace tavelo {

class TIEBitmap;

// Red, green and blue counts of an image, 256 bins each.
struct TRGBHistogram {
    std::array<std::array<uint32_t, 256>, 3> counts{};  // red, green, blue
    uint32_t Peak() const;
    bool Empty() const { return Peak() == 0; }
};
// Counts a sample of the pixels of large images (the picture only needs the shape).
TRGBHistogram ComputeHistogram(const QImage& image);
// The same counts for a bitmap, read in place when it has no alpha.
TRGBHistogram ComputeHistogram(const TIEBitmap& bitmap);
// Draws the three channels as translucent filled lines into r.
void PaintHistogram(class QPainter& p, const QRectF& r, const TRGBHistogram& h, int alpha);

// The levels histogram: the displayed image's red, green and blue as filled lines.
class THistogramBox : public QWidget {
    Q_OBJECT
public:
    explicit THistogramBox(const QString& objectName, QWidget* parent = nullptr);
    // The counts of what the viewer shows; set whenever that changes.
    void SetHistogram(const TRGBHistogram& histogram);
    const TRGBHistogram& Histogram() const { return fHistogram; }
    QSize sizeHint() const override { return {200, 80}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TRGBHistogram fHistogram;
};

}  // namespace tavelo
