#pragma once
// The histogram display: one control for the histogram window, the levels
// panel, the live histogram of the adjustment column and the curve editor's
// backdrop. It draws counts (TImageHistogram) as bars, lines or filled lines,
// for gray, red, green, blue, the three together or hue, in device pixels so
// it stays crisp at any screen scale.
#include <QColor>
#include <QWidget>

#include "core/processing/Histogram.h"

class QPainter;

namespace tavelo {

enum class THistogramStyle : uint8_t { Bars, Lines, FilledLines };

// Which channels are drawn (any combination).
enum THistogramChannelFlag : unsigned {
    hdGray = 1u << hcGray,
    hdRed = 1u << hcRed,
    hdGreen = 1u << hcGreen,
    hdBlue = 1u << hcBlue,
    hdHue = 1u << hcHue,
    hdRGB = hdRed | hdGreen | hdBlue,
};

// Draws h's chosen channels into r (logical coordinates of p). Counts are
// drawn on a square-root scale, so a tall spike leaves the rest readable.
// opacity scales the fills (the curve editor's backdrop is faint).
void PaintHistogram(QPainter& p, const QRectF& r, const TImageHistogram& h, unsigned channels,
                    THistogramStyle style, double opacity = 1.0);

class THistogramBox : public QWidget {
    Q_OBJECT
public:
    explicit THistogramBox(const QString& objectName, QWidget* parent = nullptr);

    void SetHistogram(const TImageHistogram& histogram);
    const TImageHistogram& Histogram() const { return fHistogram; }
    void SetChannels(unsigned channels);
    unsigned Channels() const { return fChannels; }
    void SetStyle(THistogramStyle style);
    THistogramStyle Style() const { return fStyle; }
    // The shares of clipped shadows and highlights, written at the two ends.
    void SetShowClipping(bool on);
    bool ShowClipping() const { return fShowClipping; }
    // Left and right margin of the plot (the levels panel lines it up with its ruler).
    void SetInset(int pixels);
    void SetBackground(const QColor& c);
    // The two share texts as drawn ("0.4%", the user's decimal separator).
    QString ShadowText() const;
    QString HighlightText() const;

    QSize sizeHint() const override { return {200, 80}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TImageHistogram fHistogram;
    unsigned fChannels = hdRGB;
    THistogramStyle fStyle = THistogramStyle::FilledLines;
    bool fShowClipping = false;
    int fInset = 0;
    QColor fBackground;
};

}  // namespace tavelo
