#include "core/processing/ColorHSLBatch.h"

#include <cstddef>

#include "core/processing/ColorHSL.h"

// An AVX2 copy of the loops is chosen at run time where the loader supports
// it; the arithmetic is the same in both copies.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__)
#define TAVELO_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define TAVELO_VECTOR_CLONES
#endif

namespace tavelo {

namespace {

inline double Channel(double p, double q, double t) {
    t = t < 0 ? t + 1 : (t > 1 ? t - 1 : t);
    const double rise = p + (q - p) * (6 * t);
    const double fall = p + (q - p) * (2.0 / 3.0 - t) * 6;
    const double tail = 3 * t < 2 ? fall : p;
    const double mid = 2 * t < 1 ? q : tail;
    return 6 * t < 1 ? rise : mid;
}

inline int32_t ByteOf(double v) {
    v = v >= 0.0 ? v : 0.0;  // NaN too
    v = v >= 255.0 ? 255.0 : v;
    return int32_t(RoundHalfEvenSmall(v));
}

TAVELO_VECTOR_CLONES
void HSLFromUnits(const double* rd, const double* gd, const double* bd, int32_t n, double* H, double* S, double* L) {
    for (int32_t i = 0; i < n; ++i) {
        const double r = rd[i], g = gd[i], b = bd[i];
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
        H[i] = grey ? 0.0 : h;
        S[i] = grey ? 0.0 : s;
        L[i] = l;
    }
}

TAVELO_VECTOR_CLONES
void BytesFromHSL(const double* H, const double* S, const double* L, int32_t n, int32_t* oR, int32_t* oG,
                  int32_t* oB) {
    for (int32_t i = 0; i < n; ++i) {
        double h = H[i], s = S[i], l = L[i];
        h = h < 0 ? h + 1 : (h > 1 ? h - 1 : h);
        s = s < 0 ? 0 : (s > 1 ? 1 : s);
        l = l < 0 ? 0 : (l > 1 ? 1 : l);
        const double q = l <= 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        const double r = Channel(p, q, h + 1.0 / 3.0);
        const double g = Channel(p, q, h);
        const double b = Channel(p, q, h - 1.0 / 3.0);
        const bool flat = s == 0;
        oR[i] = ByteOf((flat ? l : r) * 255);
        oG[i] = ByteOf((flat ? l : g) * 255);
        oB[i] = ByteOf((flat ? l : b) * 255);
    }
}

TAVELO_VECTOR_CLONES
void SaturationUnits(double k, const double* R, const double* G, const double* B, int32_t n, int32_t* oR,
                     int32_t* oG, int32_t* oB) {
    for (int32_t i = 0; i < n; ++i) {
        const double r = R[i], g = G[i], b = B[i];
        const double Y = 0.3 * r + 0.59 * g + 0.11 * b;
        oR[i] = ByteOf((0.7 * r - 0.59 * g - 0.11 * b) * k + Y);
        oG[i] = ByteOf((-0.3 * r + 0.41 * g - 0.11 * b) * k + Y);
        oB[i] = ByteOf((-0.3 * r - 0.59 * g + 0.89 * b) * k + Y);
    }
}

}  // namespace

void SaturationRow(double k, const uint8_t* tr, const uint8_t* tg, const uint8_t* tb, uint8_t* row, int32_t width) {
    double R[kHSLBatch], G[kHSLBatch], B[kHSLBatch];
    int32_t oR[kHSLBatch], oG[kHSLBatch], oB[kHSLBatch];
    for (int32_t x0 = 0; x0 < width; x0 += kHSLBatch) {
        const int32_t n = width - x0 < kHSLBatch ? width - x0 : kHSLBatch;
        uint8_t* px = row + ptrdiff_t(x0) * 3;
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* p = px + i * 3;
            B[i] = tb ? tb[p[0]] : p[0];
            G[i] = tg ? tg[p[1]] : p[1];
            R[i] = tr ? tr[p[2]] : p[2];
        }
        SaturationUnits(k, R, G, B, n, oR, oG, oB);
        for (int32_t i = 0; i < n; ++i) {
            uint8_t* p = px + i * 3;
            p[0] = uint8_t(oB[i]);
            p[1] = uint8_t(oG[i]);
            p[2] = uint8_t(oR[i]);
        }
    }
}

void RGBToHSLBatch(const uint8_t* px, int32_t stride, int32_t n, double* h, double* s, double* l) {
    if (n > kHSLBatch) n = kHSLBatch;
    double rd[kHSLBatch], gd[kHSLBatch], bd[kHSLBatch];
    for (int32_t i = 0; i < n; ++i, px += stride) {
        bd[i] = kByteUnit.v[px[0]];
        gd[i] = kByteUnit.v[px[1]];
        rd[i] = kByteUnit.v[px[2]];
    }
    HSLFromUnits(rd, gd, bd, n, h, s, l);
}

void HSLToRGBBatch(const double* h, const double* s, const double* l, uint8_t* px, int32_t stride, int32_t n,
                   const uint8_t* mask) {
    if (n > kHSLBatch) n = kHSLBatch;
    int32_t r[kHSLBatch], g[kHSLBatch], b[kHSLBatch];
    BytesFromHSL(h, s, l, n, r, g, b);
    for (int32_t i = 0; i < n; ++i, px += stride) {
        if (mask && !mask[i]) continue;
        px[0] = uint8_t(b[i]);
        px[1] = uint8_t(g[i]);
        px[2] = uint8_t(r[i]);
    }
}

}  // namespace tavelo
