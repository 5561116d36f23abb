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

// Hue, saturation and lightness (each 0..1) of a colour given as units
// (byte / 255). The comparisons and the order of the arithmetic are part of
// the result: pixels on a tie between two channels take the first branch.
// Written with selects rather than branches so that the batch loops
// (ColorHSLBatch.cpp) vectorise the very same expressions.
inline void HSLFromUnit(double r, double g, double b, double& H, double& S, double& L) {
    const double mx = r < g ? (g < b ? b : g) : (r < b ? b : r);
    const double mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
    const double l = (mx + mn) / 2;
    const double d = mx - mn;
    const bool grey = mx == mn;
    const double s = d / (l < 0.5 ? mx + mn : 2 - mx - mn);
    // 0 + x is x for every x but -0, and a hue of -0 behaves as +0 below.
    const double num = r == mx ? g - b : (g == mx ? b - r : r - g);
    const double base = r == mx ? 0.0 : (g == mx ? 2.0 : 4.0);
    double h = base + num / d;
    h = h / 6;
    h = h < 0 ? h + 1 : h;
    H = grey ? 0.0 : h;
    S = grey ? 0.0 : s;
    L = l;
}

// Byte RGB to hue, saturation, lightness.
inline void RGBToHSL(uint8_t R, uint8_t G, uint8_t B, double& h, double& s, double& l) {
    HSLFromUnit(kByteUnit.v[R], kByteUnit.v[G], kByteUnit.v[B], h, s, l);
}

// Hue jumps between the cases from pixel to pixel: selects, not branches.
inline double HSLChannel(double p, double q, double t) {
    t = t < 0 ? t + 1 : (t > 1 ? t - 1 : t);
    const double rise = p + (q - p) * (6 * t);
    const double fall = p + (q - p) * (2.0 / 3.0 - t) * 6;
    const double tail = 3 * t < 2 ? fall : p;
    const double mid = 2 * t < 1 ? q : tail;
    return 6 * t < 1 ? rise : mid;
}

// clamp(Round(v)) to a byte as an int, without branches; NaN gives 0.
inline int32_t ByteOfUnitScaled(double v) {
    v = v >= 0.0 ? v : 0.0;  // NaN too
    v = v >= 255.0 ? 255.0 : v;
    return int32_t(RoundHalfEvenSmall(v));
}

// Hue is wrapped once, saturation and lightness limited to 0..1.
inline void BytesFromHSL(double h, double s, double l, int32_t& R, int32_t& G, int32_t& B) {
    h = h < 0 ? h + 1 : (h > 1 ? h - 1 : h);
    s = s < 0 ? 0 : (s > 1 ? 1 : s);
    l = l < 0 ? 0 : (l > 1 ? 1 : l);
    const double q = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    const double r = HSLChannel(p, q, h + 1.0 / 3.0);
    const double g = HSLChannel(p, q, h);
    const double b = HSLChannel(p, q, h - 1.0 / 3.0);
    const bool flat = s == 0;
    R = ByteOfUnitScaled((flat ? l : r) * 255);
    G = ByteOfUnitScaled((flat ? l : g) * 255);
    B = ByteOfUnitScaled((flat ? l : b) * 255);
}

inline void HSLToRGB(double h, double s, double l, uint8_t& R, uint8_t& G, uint8_t& B) {
    int32_t r, g, b;
    BytesFromHSL(h, s, l, r, g, b);
    R = uint8_t(r);
    G = uint8_t(g);
    B = uint8_t(b);
}

}  // namespace tavelo
