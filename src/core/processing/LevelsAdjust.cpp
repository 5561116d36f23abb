/*
 * Builds a 256-entry levels table that stretches input black and white points to an output range
 * with a gamma bend at the midtone. It applies the table to all channels, or to one of them with
 * the other two on an identity table.
 */
#include "core/processing/LevelsAdjust.h"

#include <algorithm>
#include <cmath>

#include "core/processing/ColorHSL.h"

namespace tavelo {

bool LevelsTable(uint8_t shadow, uint8_t midtone, uint8_t highlight, uint8_t outShadow, uint8_t outHighlight,
                 uint8_t table[256]) {
    if (highlight == shadow) return false;
    const double m = midtone / 255.0;
    double x = 1;
    // The midtone sets the exponent g = 1/x: midtone 64 gives x about 5.48 and g about 0.18
    // (brighter), 192 gives x about 0.49 and g about 2.0 (darker), and 128 skips the curve.
    if (midtone < 128)
        x = std::min((1 - 2 * m) * 9 + 1, 9.99);
    else if (midtone > 128)
        x = std::max(1 - (2 * m - 1), 0.01);
    const double g = 1 / x;
    for (int i = 0; i < 256; ++i) {
        double v = double(i - shadow) / double(highlight - shadow) * 255;
        if (midtone != 128) v = std::pow(std::max(0.0, v) / 255, g) * 255;
        table[i] = ClampRoundByte(v / 255 * (outHighlight - outShadow) + outShadow);
    }
    return true;
}

void AdjustLevels(const TPixelRows& rows, uint8_t shadow, uint8_t midtone, uint8_t highlight, uint8_t outShadow,
                  uint8_t outHighlight, int32_t channel, TIEProgress* progress) {
    uint8_t t[256], id[256];
    if (!LevelsTable(shadow, midtone, highlight, outShadow, outHighlight, t)) return;
    for (int i = 0; i < 256; ++i) id[i] = uint8_t(i);
    const uint8_t* tr = (channel == 0 || channel == 1) ? t : id;
    const uint8_t* tg = (channel == 0 || channel == 2) ? t : id;
    // Tables are passed blue, green, red, the byte order of the pixels.
    const uint8_t* tb = (channel == 0 || channel == 3) ? t : id;
    if (channel < 0 || channel > 3) return;  // no such channel: nothing to map
    ApplyChannelTables(rows, tb, tg, tr, progress);
}

}  // namespace tavelo
