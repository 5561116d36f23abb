#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tavelo {

// Round half to even for 0 <= v < 2^51 without a library call: adding and
// subtracting 1.5 * 2^52 leaves the nearest integer under the default
// rounding mode, exactly as nearbyint does.
inline double RoundHalfEvenSmall(double v) {
    constexpr double kMagic = 6755399441055744.0;
    return (v + kMagic) - kMagic;
}

// clamp(Round(v)) to a byte, Round half to even; NaN gives 0.
inline uint8_t ClampRoundByte(double v) {
    if (!(v >= 0.0)) return 0;
    if (v >= 255.0) return 255;
    return uint8_t(RoundHalfEvenSmall(v));
}

// i / 255.0 for every byte, the same doubles as the division.
struct TByteUnit {
    double v[256];
    constexpr TByteUnit() : v() {
        for (int i = 0; i < 256; ++i) v[i] = i / 255.0;
    }
};
inline constexpr TByteUnit kByteUnit{};

// clamp(Trunc(v)) to a byte; NaN gives 0.
inline uint8_t ClampTruncByte(double v) {
    if (!(v >= 1.0)) return 0;  // everything below 1 truncates to 0 or less
    if (v >= 255.0) return 255;
    return uint8_t(v);
}

// Byte RGB to hue, saturation, lightness, each in 0..1. The comparisons and the
// order of the arithmetic are part of the result: pixels on a tie between two
// channels take the first branch.
inline void RGBToHSL(uint8_t R, uint8_t G, uint8_t B, double& h, double& s, double& l) {
    const double r = kByteUnit.v[R], g = kByteUnit.v[G], b = kByteUnit.v[B];
    const double mx = std::max(r, std::max(g, b));
    const double mn = std::min(r, std::min(g, b));
    l = (mx + mn) / 2;
    if (mx == mn) {
        h = 0;
        s = 0;
        return;
    }
    const double d = mx - mn;
    s = l < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
    if (r == mx)
        h = (g - b) / d;
    else if (g == mx)
        h = 2 + (b - r) / d;
    else
        h = 4 + (r - g) / d;
    h = h / 6;
    if (h < 0) h = h + 1;
}

// Written with selects rather than early returns: hues of neighbouring pixels
// jump between the cases, and the same expressions are evaluated either way.
inline double HSLChannel(double p, double q, double t) {
    t = t < 0 ? t + 1 : (t > 1 ? t - 1 : t);
    const double rise = p + (q - p) * (6 * t);
    const double fall = p + (q - p) * (2.0 / 3.0 - t) * 6;
    const double tail = 3 * t < 2 ? fall : p;
    const double mid = 2 * t < 1 ? q : tail;
    return 6 * t < 1 ? rise : mid;
}

// Hue is wrapped once, saturation and lightness limited to 0..1.
inline void HSLToRGB(double h, double s, double l, uint8_t& R, uint8_t& G, uint8_t& B) {
    if (h < 0)
        h = h + 1;
    else if (h > 1)
        h = h - 1;
    s = s < 0 ? 0 : (s > 1 ? 1 : s);
    l = l < 0 ? 0 : (l > 1 ? 1 : l);
    if (s == 0) {
        R = G = B = ClampRoundByte(l * 255);
        return;
    }
    const double q = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    R = ClampRoundByte(HSLChannel(p, q, h + 1.0 / 3.0) * 255);
    G = ClampRoundByte(HSLChannel(p, q, h) * 255);
    B = ClampRoundByte(HSLChannel(p, q, h - 1.0 / 3.0) * 255);
}

}  // namespace tavelo
