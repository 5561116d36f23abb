#include "app/widgets/HistogramBox.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/view/DisplayImage.h"
#include "app/widgets/Ruler.h"
#include "core/base/Bitmap.h"

namespace tavelo {

uint32_t TRGBHistogram::Peak() const {
    uint32_t m = 0;
    for (const auto& c : counts) m = std::max(m, *std::max_element(c.begin(), c.end()));
    return m;
}

namespace {

// Every step-th pixel of every step-th row is counted: about half a million
// samples are plenty for a picture 200 pixels wide.
int SampleStep(int width, int height) {
    const int64_t pixels = int64_t(width) * height;
    return std::max(1, int(std::sqrt(double(pixels) / 500000.0)));
}

}  // namespace

TRGBHistogram ComputeHistogram(const QImage& source) {
    TRGBHistogram h;
    if (source.isNull()) return h;
    const QImage img = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                           ? source
                           : source.convertToFormat(QImage::Format_RGB32);
    const int step = SampleStep(img.width(), img.height());
    for (int y = 0; y < img.height(); y += step) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); x += step) {
            const QRgb c = row[x];
            ++h.counts[0][size_t(qRed(c))];
            ++h.counts[1][size_t(qGreen(c))];
            ++h.counts[2][size_t(qBlue(c))];
        }
    }
    return h;
}

TRGBHistogram ComputeHistogram(const TIEBitmap& b) {
    // With alpha the counts are of the premultiplied colours the QImage holds.
    if (b.IsEmpty() || b.HasAlpha()) return ComputeHistogram(BitmapToQImage(b));
    TRGBHistogram h;
    const int step = SampleStep(b.Width(), b.Height());
    for (int y = 0; y < b.Height(); y += step) {
        const TRGB* row = b.Row(y);
        for (int x = 0; x < b.Width(); x += step) {
            ++h.counts[0][row[x].r];
            ++h.counts[1][row[x].g];
            ++h.counts[2][row[x].b];
        }
    }
    return h;
}

void PaintHistogram(QPainter& p, const QRectF& r, const TRGBHistogram& h, int alpha) {
    const uint32_t peak = h.Peak();
    if (peak == 0 || r.width() <= 0) return;
    // Square-root scale keeps a tall spike from flattening everything else.
    const double top = std::sqrt(double(peak));
    const QColor colors[3] = {QColor(230, 60, 60, alpha), QColor(60, 200, 60, alpha), QColor(70, 110, 240, alpha)};
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    for (int c = 0; c < 3; ++c) {
        QPainterPath path(QPointF(r.left(), r.bottom()));
        for (int i = 0; i < 256; ++i) {
            const double x = r.left() + r.width() * i / 255.0;
            const double y = r.bottom() - r.height() * std::sqrt(double(h.counts[size_t(c)][size_t(i)])) / top;
            path.lineTo(x, y);
        }
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(colors[c]);
        p.drawPath(path);
    }
    p.restore();
}

THistogramBox::THistogramBox(const QString& objectName, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(80);
}

void THistogramBox::SetHistogram(const TRGBHistogram& histogram) {
    fHistogram = histogram;
    update();
}

void THistogramBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r(kRulerInset, 1, std::max(1, width() - 2 * kRulerInset), height() - 2);
    p.fillRect(r, palette().color(QPalette::Base));
    PaintHistogram(p, r, fHistogram, 150);
}

}  // namespace tavelo
