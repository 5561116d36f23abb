/*
 * Draws histogram counts for any chosen set of channels, and wraps that drawing in a fixed-height
 * widget. PaintHistogram scales every chosen channel to the highest count among them and works in
 * device pixels. It either fills one column per device pixel with the tallest of the bins that
 * column covers, or draws a 256-point line, optionally filled beneath. The widget stores its
 * settings, repaints after every setter, and in paintEvent fills its background, optionally writes
 * the shadow and highlight shares above the plot, then calls PaintHistogram.
 */
#include "app/widgets/HistogramBox.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <bit>
#include <cmath>

namespace tavelo {

namespace {

// Each fixed channel gets a flat colour with the given alpha. Any other channel index, hue
// included, falls to the gradient.
QBrush ChannelBrush(int channel, const QRectF& r, int alpha) {
    switch (channel) {
    case hcRed: return QColor(235, 64, 64, alpha);
    case hcGreen: return QColor(64, 205, 64, alpha);
    case hcBlue: return QColor(72, 116, 245, alpha);
    case hcGray: return QColor(205, 205, 205, alpha);
    default: {
        // Hue: the colour of each bin's hue, left to right.
        QLinearGradient g(r.left(), 0, r.right(), 0);
        // Seven stops at 0, 60, …, 360 degrees. The last is taken modulo 360, so the gradient ends
        // at red again at the right edge.
        for (int i = 0; i <= 6; ++i) {
            QColor c = QColor::fromHsv((i * 60) % 360, 210, 235);
            c.setAlpha(alpha);
            g.setColorAt(i / 6.0, c);
        }
        return g;
    }
    }
}

// The largest count of bins [b0, b1): a column narrower than a bin shows the
// bin, a wider one the tallest of the bins it covers.
uint32_t MaxOf(const std::array<uint32_t, 256>& c, int b0, int b1) {
    // Callers pass b1 > b0, so at least one bin is read.
    uint32_t m = 0;
    for (int i = b0; i < b1; ++i) m = std::max(m, c[size_t(i)]);
    return m;
}

QString ShareText(double share) {
    // Two decimals for shares between 0 and 0.1%, one decimal otherwise: 0.0004 gives "0.04%" and
    // 0.004 gives "0.4%", with the locale's decimal separator.
    return QLocale().toString(share * 100.0, 'f', share > 0 && share < 0.001 ? 2 : 1) + QLatin1Char('%');
}

}  // namespace

void PaintHistogram(QPainter& p, const QRectF& logical, const TImageHistogram& h, unsigned channels,
                    THistogramStyle style, double opacity) {
    // One peak across all chosen channels, so overlaid channels share a single vertical scale.
    uint32_t peak = 0;
    for (int c = 0; c < hcCount; ++c)
        if (channels & (1u << c)) peak = std::max(peak, h.Peak(THistogramChannel(c)));
    // If nothing is counted or the area is empty, nothing is drawn and the painter is untouched.
    if (peak == 0 || logical.width() <= 0 || logical.height() <= 0) return;
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    p.save();
    // Drawn in device pixels: bars fall on whole pixels at any scale.
    p.scale(1.0 / dpr, 1.0 / dpr);
    // The logical rectangle rounded to whole device pixels, at least 1 each way. At a ratio of 1.5
    // a width of 200 becomes 300 columns.
    const QRect r(int(std::lround(logical.left() * dpr)), int(std::lround(logical.top() * dpr)),
                  std::max(1, int(std::lround(logical.width() * dpr))),
                  std::max(1, int(std::lround(logical.height() * dpr))));
    const double top = std::sqrt(double(peak));
    const int w = r.width(), ht = r.height();
    // Square-root scale: the peak fills the height ht, and a count a quarter of the peak reaches
    // half of it.
    auto heightOf = [&](uint32_t count) { return ht * std::sqrt(double(count)) / top; };
    // Only red, green and blue count here, so gray with red is not "several" and is drawn without
    // additive blending.
    const int several = std::popcount(channels & unsigned(hdRGB)) > 1 ? 1 : 0;
    // Several channels add up where they overlap (red and green make yellow...).
    if (several) p.setCompositionMode(QPainter::CompositionMode_Plus);
    for (int c = 0; c < hcCount; ++c) {
        if (!(channels & (1u << c))) continue;
        const auto& counts = h.counts[size_t(c)];
        if (style == THistogramStyle::Bars) {
            // Fills are a little more transparent when several channels add up.
            const QBrush brush = ChannelBrush(c, r, int((several ? 200 : 230) * opacity));
            for (int x = 0; x < w; ++x) {
                // Column x covers bins [x·256/w, (x+1)·256/w), and always at least one. With
                // w=512, columns 2 and 3 both show bin 1. With w=128, column 3 shows the taller of
                // bins 6 and 7.
                const int b0 = x * 256 / w, b1 = std::max(b0 + 1, (x + 1) * 256 / w);
                const int bar = int(std::lround(heightOf(MaxOf(counts, b0, b1))));
                // QRect's bottom is inclusive, so bars start at r.bottom()+1 and end on the last
                // row.
                if (bar > 0) p.fillRect(QRect(r.left() + x, r.bottom() + 1 - bar, 1, bar), brush);
            }
            continue;
        }
        QPolygonF line;
        line.reserve(256);
        for (int i = 0; i < 256; ++i)
            line << QPointF(r.left() + (i + 0.5) * w / 256.0, r.bottom() + 1 - heightOf(counts[size_t(i)]));
        p.setRenderHint(QPainter::Antialiasing, true);
        if (style == THistogramStyle::FilledLines) {
            QPolygonF area;
            // The filled area runs along the bottom edge and extends flat from the first and last
            // points to the two side edges.
            area << QPointF(r.left(), r.bottom() + 1) << QPointF(r.left(), line.front().y()) << line
                 << QPointF(r.right() + 1, line.back().y()) << QPointF(r.right() + 1, r.bottom() + 1);
            p.setPen(Qt::NoPen);
            p.setBrush(ChannelBrush(c, r, int((several ? 110 : 130) * opacity)));
            p.drawPolygon(area);
        }
        p.setBrush(Qt::NoBrush);
        // The pen width is in device pixels, so max(1, dpr) makes it about one logical pixel.
        p.setPen(QPen(ChannelBrush(c, r, int(255 * opacity)), std::max(1.0, dpr)));
        p.drawPolyline(line);
        // Antialiasing is turned off again, so a later Bars channel stays on whole pixels.
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    p.restore();
}

THistogramBox::THistogramBox(const QString& objectName, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Fixed height of 80, while the width expands with the layout.
    setFixedHeight(80);
}

void THistogramBox::SetHistogram(const TImageHistogram& histogram) {
    fHistogram = histogram;
    update();
}

void THistogramBox::SetChannels(unsigned channels) {
    fChannels = channels;
    update();
}

void THistogramBox::SetStyle(THistogramStyle style) {
    fStyle = style;
    update();
}

void THistogramBox::SetShowClipping(bool on) {
    fShowClipping = on;
    update();
}

void THistogramBox::SetInset(int pixels) {
    fInset = pixels;
    update();
}

void THistogramBox::SetBackground(const QColor& c) {
    fBackground = c;
    update();
}

QString THistogramBox::ShadowText() const { return ShareText(fHistogram.ShadowShare()); }
QString THistogramBox::HighlightText() const { return ShareText(fHistogram.HighlightShare()); }

void THistogramBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // fInset is kept free at the left and right, and one pixel at the top and bottom.
    const QRectF r(fInset, 1, std::max(1, width() - 2 * fInset), height() - 2);
    p.fillRect(r, fBackground.isValid() ? fBackground : palette().color(QPalette::Base));
    QRectF plot = r;
    if (fShowClipping) {
        // A line of text above the plot: the shadow share at the left, the highlight share at the right,
        // each coloured as the viewer's clipping warning when anything clips.
        QFont f = font();
        // The share line uses a font 85% of the widget's size, and the plot starts one text line
        // lower.
        f.setPointSizeF(f.pointSizeF() * 0.85);
        p.setFont(f);
        const int line = QFontMetrics(f).height();
        const QRectF text(r.left() + 3, r.top(), r.width() - 6, line);
        plot.setTop(r.top() + line);
        const QColor quiet = palette().color(QPalette::PlaceholderText);
        // Quiet text normally. Each end turns blue or red when the histogram reports shadow or
        // highlight clipping.
        p.setPen(fHistogram.shadowClipped ? QColor(90, 150, 255) : quiet);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("\u25C0 ") + ShadowText());
        p.setPen(fHistogram.highlightClipped ? QColor(255, 90, 90) : quiet);
        p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, HighlightText() + QStringLiteral(" \u25B6"));
    }
    PaintHistogram(p, plot, fHistogram, fChannels, fStyle);
}

}  // namespace tavelo
