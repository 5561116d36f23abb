#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tavelo {

// clamp(Round(v)) to a byte, Round half to even; NaN gives 0.
inline uint8_t ClampRoundByte(double v) {
    if (!(v >= 0.0)) return 0;
    if (v >= 255.0) return 255;
    return uint8_t(std::nearbyint(v));
}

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
    const double r = R / 255.0, g = G / 255.0, b = B / 255.0;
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

inline double HSLChannel(double p, double q, double t) {
    if (t < 0)
        t = t + 1;
    else if (t > 1)
        t = t - 1;
    if (6 * t < 1) return p + (q - p) * (6 * t);
    if (2 * t < 1) return q;
    if (3 * t < 2) return p + (q - p) * (2.0 / 3.0 - t) * 6;
    return p;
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
